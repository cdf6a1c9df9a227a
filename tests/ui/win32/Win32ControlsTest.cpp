// The native controls keep the controls' contract: what the user does runs
// the form's handlers (seen in what they store), what the program shows runs
// none; text crosses the UTF-16 boundary intact.
#include "Win32FaceFixture.h"

#include <vector>

#include "form/KeyboardSteps.h"

#include "ui/win32/AccessibleAnnotations.h"
#include "ui/win32/LevelMeterWindow.h"
#include "ui/win32/ToolTips.h"
#include "ui/win32/Win32Controls.h"
#include "platform/win32/WideText.h"

#include <windows.h>
#include <commctrl.h>

namespace sonivell::testing {
namespace {

using Win32ControlsTest = Win32FaceFixture;

LRESULT key(HWND control, WPARAM virtualKey) {
    SendMessageW(control, WM_KEYDOWN, virtualKey, 1);
    return SendMessageW(control, WM_KEYUP, virtualKey, 1 | (1u << 30) | (1u << 31));
}

int writesOf(const MemorySettingsStore& settings, std::string_view key) {
    int count = 0;
    for (const auto& [k, value] : settings.writes()) count += k == key ? 1 : 0;
    return count;
}

TEST_F(Win32ControlsTest, aSliderMovedByTheUserRunsScrollAndOneShownByTheProgramDoesNot) {
    loadWindow();
    const HWND slider = control("Slider2");
    const int before = writesOf(rig.settings, "Sound Level");
    const auto value = [&] { return static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0)); };
    int start = value();
    // The keys move it as the user moves it: each is stored.
    key(slider, VK_RIGHT);
    const int stepped = form::ThresholdAfterKey(start, 65535, form::SliderKey::StepUp);
    EXPECT_EQ(value(), stepped);
    EXPECT_EQ(rig.settings.get("Sound Level"), std::to_string(stepped));
    key(slider, VK_PRIOR);
    const int paged = form::ThresholdAfterKey(stepped, 65535, form::SliderKey::PageUp);
    EXPECT_EQ(value(), paged);
    rig.run(std::chrono::seconds(1));  // the write of a drag comes at most every 250 ms
    EXPECT_EQ(rig.settings.get("Sound Level"), std::to_string(paged));
    start = paged;
    const int byUser = writesOf(rig.settings, "Sound Level");
    EXPECT_GT(byUser, before);
    // The program's value runs Change but no Scroll, and nothing is stored.
    int scrolls = 0, changes = 0;
    win32::AccessibleAnnotations annotations;
    win32::SliderAdapter shown(slider, form::LayoutOf(form::Form1Layout::kControls, "Slider2"), window->toolTips(),
                               annotations);
    shown.Scroll = [&] { ++scrolls; };
    shown.Change = [&] { ++changes; };
    shown.ShowValue(100);
    EXPECT_EQ(value(), 100);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(scrolls, 0);
    shown.ShowValue(100);  // no new value: no Change
    EXPECT_EQ(changes, 1);
    shown.ShowValue(70000);  // kept within the range
    EXPECT_EQ(shown.Value(), 65535);
    EXPECT_EQ(writesOf(rig.settings, "Sound Level"), byUser);
}

TEST_F(Win32ControlsTest, theStepKeysMoveTheThresholdByDecibelsAndTheVolumeByPercentsAsOnLinux) {
    struct Case {
        const char* slider;
        WPARAM key;
        form::SliderKey step;
        double levelStep;  // the threshold in dB, the volume in percent
    };
    const std::vector<Case> cases = {
        {"Slider2", VK_RIGHT, form::SliderKey::StepUp, 0.5},   {"Slider2", VK_UP, form::SliderKey::StepUp, 0.5},
        {"Slider2", VK_LEFT, form::SliderKey::StepDown, 0.5},  {"Slider2", VK_DOWN, form::SliderKey::StepDown, 0.5},
        {"Slider2", VK_PRIOR, form::SliderKey::PageUp, 3.0},   {"Slider2", VK_NEXT, form::SliderKey::PageDown, 3.0},
        {"sldVol", VK_RIGHT, form::SliderKey::StepUp, 1.0},    {"sldVol", VK_LEFT, form::SliderKey::StepDown, 1.0},
        {"sldVol", VK_PRIOR, form::SliderKey::PageUp, 10.0},   {"sldVol", VK_NEXT, form::SliderKey::PageDown, 10.0},
    };
    rig.settings.set("Sound Level", "30000");
    loadWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slider) + " key " + std::to_string(c.key));
        const HWND slider = control(c.slider);
        const bool threshold = std::string_view(c.slider) == "Slider2";
        // The volume from the middle, so that both ways have room.
        if (!threshold) SendMessageW(slider, TBM_SETPOS, TRUE, 30000);
        const int before = static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
        key(slider, c.key);
        const int after = static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
        // The same raw value as the form's step on Linux.
        EXPECT_EQ(after, threshold ? form::ThresholdAfterKey(before, 65535, c.step)
                                   : form::VolumeAfterKey(before, 65535, c.step));
        const double moved = threshold ? form::ThresholdDbfs(after, 65535) - form::ThresholdDbfs(before, 65535)
                                       : form::VolumePercent(after, 65535) - form::VolumePercent(before, 65535);
        const bool up = c.step == form::SliderKey::StepUp || c.step == form::SliderKey::PageUp;
        EXPECT_GE(up ? moved : -moved, c.levelStep - 1e-9);
        EXPECT_LT(up ? moved : -moved, c.levelStep + (threshold ? 0.5 : 1.0));
    }
    rig.run(std::chrono::seconds(1));
    EXPECT_EQ(rig.settings.get("Sound Level"),
              std::to_string(SendMessageW(control("Slider2"), TBM_GETPOS, 0, 0)));
}

TEST_F(Win32ControlsTest, aListChosenByTheUserRunsClickOnceAndOneShownByTheProgramNone) {
    twoCards();
    loadWindow();
    const HWND list = control("cboDev");
    ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 2);
    // Nothing stored: the device monitoring will use (the default) is shown, nothing stored.
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(rig.settings.get("Device"), "<absent>");
    // The program's choice: no handler, nothing stored.
    SendMessageW(list, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(rig.settings.get("Device"), "<absent>");
    // The user's: the arrow key on the closed list chooses the next device.
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    key(list, VK_DOWN);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(rig.settings.get("Device"), "USB Microphone");
    EXPECT_EQ(writesOf(rig.settings, "Device"), 1);
    // The device's lines are in the line list.
    EXPECT_EQ(SendMessageW(control("cboRecLine"), CB_GETCOUNT, 0, 0), 2);
}

TEST_F(Win32ControlsTest, aCheckBoxClickedRunsClickWithItsNewStateAndOneShownNone) {
    loadWindow();
    const HWND box = control("Check8");
    SendMessageW(box, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(rig.settings.get("Minimized"), "On");
    SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
    EXPECT_EQ(rig.settings.get("Minimized"), "On");
    // Unticking start at logon hides "Start in system tray".
    const HWND logon = control("Check3");
    SendMessageW(logon, BM_CLICK, 0, 0);
    EXPECT_EQ(rig.settings.get("Windows Startup"), "On");
    SendMessageW(logon, BM_CLICK, 0, 0);
    EXPECT_EQ(rig.settings.get("Windows Startup"), "Off");
    EXPECT_FALSE(IsWindowVisible(box));
}

TEST_F(Win32ControlsTest, theNumberBoxStepsWithItsArrowsAndTakesTypedNumbersWithinItsRange) {
    loadWindow();
    const HWND box = control("spnPreRoll");
    EXPECT_EQ(win32::WindowText(box), "0.0 s");
    key(box, VK_UP);
    EXPECT_EQ(win32::WindowText(box), "0.5 s");
    EXPECT_EQ(rig.settings.get("Pre-roll"), "0.5");
    struct Case {
        const char* typed;
        const char* stored;
    };
    for (const Case& c : {Case{"2.5", "2.5"}, Case{"12 s", "12"}, Case{"45", "30"}, Case{"abc", "30"}}) {
        SetWindowTextW(box, platform::win32::toWideForDisplay(c.typed).c_str());
        EXPECT_EQ(rig.settings.get("Pre-roll"), c.stored) << c.typed;
    }
    // The program's value runs no Change.
    const int writes = writesOf(rig.settings, "Pre-roll");
    SendMessageW(box, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(writesOf(rig.settings, "Pre-roll"), writes);
}

TEST_F(Win32ControlsTest, textCrossesTheBoundaryIntactInBothDirections) {
    const std::string folder = rig.folder.string() + "/Aufnahmen — Müller 音/";
    rig.settings.set("Text1", folder);
    rig.waveIn.setDevices({"Mikrofon (Realtek® Audio)", "マイク"});
    loadWindow();
    EXPECT_EQ(win32::WindowText(control("Text1")), folder);
    win32::ListAdapter devices(control("cboDev"));
    EXPECT_EQ(devices.List(0), "Mikrofon (Realtek® Audio)");
    EXPECT_EQ(devices.List(1), "マイク");
    // The user's typing is the form's Change: stored as typed.
    SetWindowTextW(control("Text1"), L"C:\\Ton \u00e9t\u00e9\\");
    EXPECT_EQ(rig.settings.get("Text1"), "C:\\Ton été\\");
}

TEST_F(Win32ControlsTest, theStatusLineShowsNoticesInTheWarningColour) {
    loadWindow();
    EXPECT_FALSE(window->statusLine().notice());
    window->statusLine().Show("No sound from the input", true);
    EXPECT_EQ(win32::WindowText(control("lblStatus")), "No sound from the input");
    EXPECT_EQ(window->statusLine().TextColour(), 0xc92a2au);
}

TEST_F(Win32ControlsTest, theMeterDrawsOnTheSharedScaleWithTheThresholdMarker) {
    loadWindow();
    win32::LevelMeterWindow& meter = window->meter();
    ASSERT_GT(meter.scaleRight(), meter.scaleLeft());
    // The same arithmetic as every face: LevelScale's offsets on the bar.
    for (const std::int32_t peak : {0, 1, 33, 1024, 16384, 32768}) {
        EXPECT_EQ(meter.xOfPeak(peak),
                  LevelScale::OffsetOfPeak(peak, meter.scaleLeft(), meter.scaleRight() - meter.scaleLeft()))
            << peak;
    }
    // The threshold the form shows is the marker's place.
    EXPECT_GT(meter.thresholdPeak(), 0);
    EXPECT_EQ(meter.markerX(), meter.xOfPeak(meter.thresholdPeak()));
    meter.setPeak(20000, std::chrono::milliseconds(1000));
    EXPECT_EQ(meter.peak(), 20000);
    meter.setPeak(100, std::chrono::milliseconds(1200));
    EXPECT_EQ(meter.heldPeak(), 20000);  // held
    ShowWindow(window->window(), SW_SHOWNOACTIVATE);
    UpdateWindow(meter.window());  // paints without a fault
    meter.clearPeak();
    EXPECT_EQ(meter.peak(), 0);
    EXPECT_EQ(meter.heldPeak(), 0);
}

TEST_F(Win32ControlsTest, tooltipsOfTheFormFileAreOnTheirControls) {
    loadWindow();
    EXPECT_EQ(window->toolTips().text(control("spnPreRoll")),
              std::string(*form::LayoutOf(form::Form1Layout::kControls, "spnPreRoll").toolTip));
    // The threshold's slider tells its raw value and dBFS.
    EXPECT_FALSE(window->toolTips().text(control("Slider2")).empty());
}

}  // namespace
}  // namespace sonivell::testing
