// The recorder's options on the Win32 face: "Options…" (the button and the
// tray menu) opens the native Options dialog, modal over the window, whose
// OK (Enter) takes and stores the limits and whose Cancel (Escape, the close
// box) takes nothing; "Set from noise" listens and sets the threshold.
#include "Win32FaceFixture.h"

#include <functional>

#include "monitor/MonitoringController.h"
#include "ui/win32/OptionsDialog.h"
#include "ui/win32/Win32Controls.h"

#include <windows.h>
#include <commctrl.h>

namespace sonivell::testing {
namespace {

using namespace std::chrono_literals;
using Win32OptionsTest = Win32FaceFixture;

// What the user does in the dialog once it is up, run from inside its
// modal loop (a thread timer's tick), with the dialog's window.
std::function<void(HWND)> userAction;
// These are globals because a TIMERPROC gets no context pointer; they carry what the tick saw back
// to the test.
HWND seenDialog = nullptr;
bool ownerWasDisabled = false;
HWND ownerOfTest = nullptr;

// Called on each 20 ms tick while the dialog's modal loop dispatches the thread's messages; it
// returns until a visible window of the dialog's class exists, then kills its timer so the action
// runs once.
void CALLBACK actInDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    const HWND dialog = FindWindowW(win32::OptionsDialog::kClassName, nullptr);
    if (dialog == nullptr || !IsWindowVisible(dialog)) return;  // not up yet
    KillTimer(nullptr, timer);
    seenDialog = dialog;
    // Taken while the dialog is up, since a modal dialog disables its owner only for as long as it
    // runs.
    ownerWasDisabled = IsWindowEnabled(ownerOfTest) == FALSE;
    if (userAction) userAction(dialog);
}

// Runs `press` (which opens the dialog) with `action` done in the dialog.
void withDialog(HWND owner, const std::function<void(HWND)>& action, const std::function<void()>& press) {
    // Reset on every call so a dialog seen by an earlier call cannot pass this one.
    userAction = action;
    seenDialog = nullptr;
    ownerWasDisabled = false;
    ownerOfTest = owner;
    // With no window the system picks the timer's id and returns it; that id is what KillTimer
    // needs.
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, &actInDialog);
    // Returns only once the dialog's modal loop ends, so the action has run inside it if the
    // dialog came up.
    press();
    // Killed again for when no dialog came up and the tick never killed it.
    KillTimer(nullptr, timer);
    userAction = nullptr;
}

// The first direct child with that window text, of any class, e.g. the "OK" button or the "Keep
// Free:" label.
HWND child(HWND dialog, const wchar_t* text) { return FindWindowExW(dialog, nullptr, nullptr, text); }

// The number box that follows the label with that text.
HWND boxAfter(HWND dialog, const wchar_t* label) { return GetWindow(child(dialog, label), GW_HWNDNEXT); }

// A key as the message loop hands it on (through the dialog's keyboard).
void keyIn(HWND control, WPARAM virtualKey) {
    // Posted, not sent, so the keys pass through the modal loop's keyboard handling before
    // reaching the control.
    PostMessageW(control, WM_KEYDOWN, virtualKey, 1);
    // Bits 30 and 31 of lParam mark the key as previously down and now released, as on a real
    // key-up.
    PostMessageW(control, WM_KEYUP, virtualKey, 1 | (1u << 30) | (1u << 31));
}

TEST_F(Win32OptionsTest, okAndEnterTakeAndStoreTheLimitsCancelEscapeAndTheCloseBoxTakeNothing) {
    struct Case {
        const char* what;
        std::function<void(HWND dialog)> close;
        bool taken;
    };
    // Enter on Cancel presses Cancel, not the default button, so it takes nothing.
    const std::vector<Case> cases = {
        {"the OK button", [](HWND d) { PostMessageW(child(d, L"OK"), BM_CLICK, 0, 0); }, true},
        {"Enter in a box", [](HWND d) { keyIn(boxAfter(d, L"Keep Free:"), VK_RETURN); }, true},
        {"Enter on OK", [](HWND d) { SetFocus(child(d, L"OK")); keyIn(child(d, L"OK"), VK_RETURN); }, true},
        {"Enter on Cancel",
         [](HWND d) { SetFocus(child(d, L"Cancel")); keyIn(child(d, L"Cancel"), VK_RETURN); }, false},
        {"the Cancel button", [](HWND d) { PostMessageW(child(d, L"Cancel"), BM_CLICK, 0, 0); }, false},
        {"Escape", [](HWND d) { keyIn(boxAfter(d, L"Keep Free:"), VK_ESCAPE); }, false},
        {"the close box", [](HWND d) { PostMessageW(d, WM_CLOSE, 0, 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Settings are reset and the window loaded anew in each case, so every case starts from
        // zero limits.
        rig.settings.set("Text1", recordingsFolder());
        rig.settings.set("Minimum Sound", "0");
        rig.settings.set("Keep Free", "0");
        win32::Form1Window& window = loadWindow();
        window.form().ShowAfterLoad();
        std::string shownSilence;
        withDialog(
            window.window(),
            [&](HWND dialog) {
                // What the controller works with now, in the boxes' own words.
                shownSilence = win32::WindowText(boxAfter(dialog, L"Silence Timeout:"));
                // Typed with its unit; the stored "1.5" shows the unit is read off.
                SetWindowTextW(boxAfter(dialog, L"Minimum Sound:"), L"1.5 s");
                SetWindowTextW(boxAfter(dialog, L"Keep Free:"), L"2");
                c.close(dialog);
            },
            [&] { SendMessageW(window.control("cmdOptions"), BM_CLICK, 0, 0); });
        ASSERT_NE(seenDialog, nullptr) << "no dialog came up";
        EXPECT_TRUE(ownerWasDisabled) << "the dialog is modal";
        EXPECT_TRUE(IsWindowEnabled(window.window()));
        // The owner is enabled again and the dialog destroyed, whichever way it was closed.
        EXPECT_FALSE(IsWindow(seenDialog)) << "the dialog is gone once closed";
        // The silence box shows the controller's current value, which this test never sets.
        EXPECT_EQ(shownSilence, "5.0 s");
        const MonitoringController& controller = window.form().controller();
        if (c.taken) {
            // Exact comparison holds, as 1.5 and 2 are exact in binary.
            EXPECT_EQ(controller.MinimumSound(), 1.5);
            EXPECT_EQ(controller.KeepFree(), 2.0);
            EXPECT_EQ(rig.settings.get("Minimum Sound"), "1.5");
            EXPECT_EQ(rig.settings.get("Keep Free"), "2");
        } else {
            EXPECT_EQ(controller.MinimumSound(), 0.0);
            EXPECT_EQ(controller.KeepFree(), 0.0);
            EXPECT_EQ(rig.settings.get("Minimum Sound"), "0");
            EXPECT_EQ(rig.settings.get("Keep Free"), "0");
        }
    }
}

TEST_F(Win32OptionsTest, theDialogIsTheFormFilesAtTheOwnersDensityInItsTabOrder) {
    win32::Form1Window& window = loadWindow();
    window.form().ShowAfterLoad();
    std::vector<std::string> visited;
    std::string title;
    withDialog(
        window.window(),
        [&](HWND dialog) {
            title = win32::WindowText(dialog);
            HWND at = GetNextDlgTabItem(dialog, nullptr, FALSE);
            // Six stops: the four boxes, then OK and Cancel.
            for (int i = 0; i < 6 && at != nullptr; ++i) {
                // A box by the label before it, a button by its text.
                wchar_t kind[16] = {};
                GetClassNameW(at, kind, 16);
                // Class names compare case-insensitively, hence _wcsicmp.
                const bool box = _wcsicmp(kind, L"Edit") == 0;
                visited.push_back(win32::WindowText(box ? GetWindow(at, GW_HWNDPREV) : at));
                at = GetNextDlgTabItem(dialog, at, FALSE);
            }
            RECT client{};
            GetClientRect(dialog, &client);
            // 312 by 183 at 96 dpi, scaled by the owner's density; at 144 dpi MulDiv gives 468 by
            // 275, rounding 274.5 up.
            EXPECT_EQ(client.right, MulDiv(312, window.dpi(), 96));
            EXPECT_EQ(client.bottom, MulDiv(183, window.dpi(), 96));
            PostMessageW(dialog, WM_CLOSE, 0, 0);
        },
        [&] { SendMessageW(window.control("cmdOptions"), BM_CLICK, 0, 0); });
    EXPECT_EQ(title, "Options");
    EXPECT_EQ(visited, (std::vector<std::string>{"Silence Timeout:", "Minimum Sound:", "Maximum Length:",
                                                 "Keep Free:", "OK", "Cancel"}));
}

TEST_F(Win32OptionsTest, theTrayMenuOpensTheDialogWithTheWindowInTheTrayAndOpensTheFolder) {
    rig.settings.set("Text1", recordingsFolder());
    win32::Form1Window& window = loadWindow();
    window.form().ShowAfterLoad();
    // The window is sent to the tray first, so the dialog must come up with its owner hidden.
    ShowWindow(window.window(), SW_MINIMIZE);
    rig.loop.processPendingEvents();
    ASSERT_FALSE(IsWindowVisible(window.window()));
    const std::vector<std::string> menu = tray.menuTexts();
    EXPECT_NE(std::find(menu.begin(), menu.end(), "Options\u2026"), menu.end());
    EXPECT_NE(std::find(menu.begin(), menu.end(), "Open Recordings Folder"), menu.end());
    withDialog(
        window.window(), [](HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); },
        [&] {
            // A failing ASSERT here returns from the lambda only; the check of seenDialog below
            // still runs.
            ASSERT_TRUE(tray.chooseMenuEntry("Options\u2026"));
            // Running pending events carries out the chosen entry, and with it the dialog's modal
            // loop where the tick acts.
            rig.loop.processPendingEvents();
        });
    EXPECT_NE(seenDialog, nullptr) << "no dialog came up from the tray";
    ASSERT_TRUE(tray.chooseMenuEntry("Open Recordings Folder"));
    rig.loop.processPendingEvents();
    // The folder entry opens the recordings folder exactly once.
    ASSERT_EQ(opener.calls().size(), 1u);
}

TEST_F(Win32OptionsTest, setFromNoiseListensAndSetsTheThresholdAboveTheNoise) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("Sound Level", "30000");
    // A steady noise floor peaking at 40.
    rig.waveIn.setGenerator([](std::uint64_t, std::uint16_t, std::span<std::int16_t> out) {
        // Samples alternate +40 and -40, so every buffer peaks at 40 whatever the block or channel
        // count.
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::int16_t>(i % 2 ? -40 : 40);
    });
    win32::Form1Window& window = loadWindow();
    window.form().ShowAfterLoad();
    SendMessageW(window.control("cmdNoise"), BM_CLICK, 0, 0);
    EXPECT_TRUE(window.form().listeningToNoise());
    EXPECT_EQ(win32::WindowText(window.control("lblStatus")), "Listening to the noise for 3 s\u2026");
    // Half a second past the three seconds of listening, so the listening has ended.
    rig.run(3500ms);
    EXPECT_FALSE(window.form().listeningToNoise());
    const int slider = static_cast<int>(SendMessageW(window.control("Slider2"), TBM_GETPOS, 0, 0));
    // The threshold must come down from 30000 yet stay above zero, and the stored setting must
    // match the slider.
    EXPECT_LT(slider, 30000);
    EXPECT_GT(slider, 0);
    EXPECT_EQ(rig.settings.get("Sound Level"), std::to_string(slider));
    // rfind from position 0 is a starts-with test.
    EXPECT_EQ(win32::WindowText(window.control("lblStatus")).rfind("Noise up to ", 0), 0u);
}

}  // namespace
}  // namespace sonivell::testing
