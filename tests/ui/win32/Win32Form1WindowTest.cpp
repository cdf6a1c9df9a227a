// The Win32 face as a window: every control of the form file at its place
// (scaled to the monitor's density), in the form's tab order and font; the
// window's messages (a click, the close box, taskkill's WM_CLOSE) reach the
// form's handlers.
#include "Win32FaceFixture.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <vector>

#include "form/Accessibility.h"
#include "monitor/MonitoringController.h"
#include "ui/win32/FormPlacement.h"
#include "ui/win32/Win32Controls.h"
#include "platform/win32/WideText.h"

#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

namespace sonivell::testing {
namespace {

using namespace std::chrono_literals;
using form::Form1Layout::kControls;
using Win32Form1WindowTest = Win32FaceFixture;

win32::PixelRect clientOf(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return {0, 0, r.right, r.bottom};
}

// Every control at its place at `dpi`: the box of a number box is its edit
// and arrows together; a drop-down list's window holds its open list.
void expectEveryControlAtItsPlace(win32::Form1Window& window, int dpi) {
    // Asserts first, because if the window were at another density every place compared below
    // would be at the wrong scale.
    ASSERT_EQ(window.dpi(), dpi);
    // The client area must equal the form's own place at this density, so the window itself is
    // sized from the layout and not only its children placed.
    EXPECT_EQ(clientOf(window.window()), win32::PlaceInWindow(kControls, form::LayoutOf(kControls, "Form1"), dpi));
    for (const form::LayoutControl& c : kControls) {
        // Only the form has no parent; each other control must exist as a window before its place
        // is compared.
        if (c.parent.empty()) continue;
        const HWND child = window.control(c.name);
        ASSERT_NE(child, nullptr) << c.name;
        const win32::PixelRect want = win32::PlaceInWindow(kControls, c, dpi);
        win32::PixelRect got = placeOf(child);
        // A number box is two windows, so its width runs from the edit's left edge to the arrows'
        // right edge; e.g. edit at x 100, arrows at x 180 and 17 wide, gives width 97.
        if (const HWND arrows = window.control(std::string(c.name) + ".arrows")) {
            got.width = placeOf(arrows).x + placeOf(arrows).width - got.x;
        }
        // A drop-down list's window height includes its open list, so only x, y and width are held
        // to the layout.
        if (c.className == "QComboBox") {
            EXPECT_EQ(got.x, want.x) << c.name;
            EXPECT_EQ(got.y, want.y) << c.name;
            EXPECT_EQ(got.width, want.width) << c.name;
            continue;
        }
        EXPECT_EQ(got, want) << c.name << " at " << dpi << " dpi";
    }
}

TEST_F(Win32Form1WindowTest, everyControlOfTheFormFileIsAtItsPlaceAndMovesWithTheDensity) {
    win32::Form1Window& window = loadWindow();
    // Checked first at whatever density the window started with.
    expectEveryControlAtItsPlace(window, window.dpi());
    // The window moves to a monitor at 150 %: the monitor says so, and
    // everything is laid out again at 144 dpi.
    const RECT suggested{10, 10, 900, 800};
    // WM_DPICHANGED carries the new density in both halves of wParam and a suggested rectangle in
    // lParam; the checks after it hold the client area to the layout at 144 dpi.
    SendMessageW(window.window(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    expectEveryControlAtItsPlace(window, 144);
    // Back at 96 dpi the places must match exactly again, so no rounding from the 144 dpi layout
    // may carry over.
    SendMessageW(window.window(), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    expectEveryControlAtItsPlace(window, 96);
}

TEST_F(Win32Form1WindowTest, theKeyboardVisitsTheControlsInTheFormsTabOrder) {
    win32::Form1Window& window = loadWindow();
    // Shown first, as the tab walk passes over controls that are not visible.
    ShowWindow(window.window(), SW_SHOW);
    std::vector<HWND> order;
    HWND at = GetNextDlgTabItem(window.window(), nullptr, FALSE);
    // Bounded by the tab order's length because GetNextDlgTabItem wraps to the first stop; a null
    // result ends the walk early and the comparison then fails.
    for (std::size_t i = 0; i < form::Form1Layout::kTabOrder.size() && at != nullptr; ++i) {
        order.push_back(at);
        at = GetNextDlgTabItem(window.window(), at, FALSE);
    }
    std::vector<HWND> expected;
    for (const std::string_view name : form::Form1Layout::kTabOrder) expected.push_back(window.control(name));
    EXPECT_EQ(order, expected);
    // Tab through the window's own keyboard moves the focus on.
    SetFocus(window.control("cboDev"));
    // A hand-built key-down given to PreTranslateMessage as the message loop would; true means the
    // window took it, and focus moves on from cboDev to cboRecLine.
    MSG tab{window.control("cboDev"), WM_KEYDOWN, VK_TAB, 1, 0, {}};
    EXPECT_TRUE(window.PreTranslateMessage(tab));
    EXPECT_EQ(GetFocus(), window.control("cboRecLine"));
}

TEST_F(Win32Form1WindowTest, theControlsShowTheFormFilesTextsAndTheWindowItsTitle) {
    win32::Form1Window& window = loadWindow();
    for (const char* name : {"Check3", "Check8", "Frame2", "Frame6", "PushButton9"}) {
        // The caption is dereferenced, so each of these controls is expected to carry one in the
        // layout.
        EXPECT_EQ(win32::WindowText(window.control(name)), *form::LayoutOf(kControls, name).caption) << name;
    }
    // A caption that names a control keeps its words and marks its access key.
    for (const form::NamingCaption& naming : form::kNamingCaptions) {
        const std::string words(*form::LayoutOf(kControls, naming.caption).caption);
        // The window text is the caption with naming.key marked, exactly as WithAccessKey renders
        // it.
        EXPECT_EQ(win32::WindowText(window.control(naming.caption)), form::WithAccessKey(words, naming.key));
    }
    EXPECT_EQ(win32::WindowText(window.control("lblDev")), "&Device:");
    EXPECT_EQ(win32::WindowText(window.control("Check3")), "Load this software on Windows startup");
    EXPECT_EQ(win32::WindowText(window.window()), "Sonivell");
    EXPECT_EQ(win32::WindowText(window.control("PushButton1")), "Start Monitoring");
    // The fixed window: no maximise box, no sizing frame.
    const LONG_PTR style = GetWindowLongPtrW(window.window(), GWL_STYLE);
    EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    // Arial bold 9 pt, the push buttons 11.25 pt.
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window.control("Check3"), WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_EQ(std::wstring(font.lfFaceName), L"Arial");
    EXPECT_EQ(font.lfWeight, FW_BOLD);
    // A negative lfHeight is the character height in pixels: 9 pt at 96 dpi is -MulDiv(9, 96, 72)
    // = -12.
    EXPECT_EQ(font.lfHeight, -MulDiv(9, window.dpi(), 72));
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window.control("PushButton1"), WM_GETFONT, 0, 0)), sizeof font,
               &font);
    // 11.25 pt gives 15 px at 96 dpi and 22.5 px at 144 dpi, which lround takes to 23.
    EXPECT_EQ(font.lfHeight, -static_cast<LONG>(std::lround(11.25 * window.dpi() / 72.0)));
}

TEST_F(Win32Form1WindowTest, eachLabelLiesJustBeforeTheControlItNamesAndItsAccessKeyMovesTheFocusThere) {
    win32::Form1Window& window = loadWindow();
    window.form().ShowAfterLoad();
    for (const form::NamingCaption& naming : form::kNamingCaptions) {
        SCOPED_TRACE(std::string(naming.caption) + " Alt+" + naming.key);
        const HWND target = window.control(naming.control);
        // The label just before its control: what names it for assistive technology.
        if (form::LayoutOf(kControls, naming.caption).className == "QLabel") {
            // GW_HWNDNEXT is the next sibling in order; only a label, not a frame's caption, must
            // sit directly before the control it names.
            EXPECT_EQ(GetWindow(window.control(naming.caption), GW_HWNDNEXT), target);
        }
        // Alt+letter (either case) from elsewhere in the window.
        for (const wchar_t letter : {static_cast<wchar_t>(naming.key), static_cast<wchar_t>(towlower(naming.key))}) {
            SetFocus(window.control("PushButton1"));
            // Bit 29 of lParam is the context code, set when Alt is held, with a repeat count of
            // 1.
            MSG alt{GetFocus(), WM_SYSCHAR, letter, 1 | (1 << 29), 0, {}};
            EXPECT_TRUE(window.PreTranslateMessage(alt));
            EXPECT_EQ(GetFocus(), target);
        }
    }
}

TEST_F(Win32Form1WindowTest, theBrowseButtonTheMeterAndTheFramesControlsHaveTheirNamesForAssistiveTechnology) {
    win32::Form1Window& window = loadWindow();
    window.form().ShowAfterLoad();
    if (window.givenNames().empty()) GTEST_SKIP() << "this accessibility runtime takes no names (Wine's)";
    const std::map<std::string, std::string> expected = {
        {"PushButton9", "Browse for folder"},
        {"ProgressBar1", "Input level"},
        {"Slider2", "Sound Level To Trigger Start Recording"},
        {"Text1", "Save Results To This Folder"},
    };
    for (const auto& [control, name] : expected) {
        SCOPED_TRACE(control);
        IAccessible* accessible = nullptr;
        // OBJID_CLIENT asks for the control's client object; it is a negative LONG, hence the cast
        // to DWORD.
        ASSERT_TRUE(SUCCEEDED(AccessibleObjectFromWindow(window.control(control), static_cast<DWORD>(OBJID_CLIENT),
                                                         IID_IAccessible, reinterpret_cast<void**>(&accessible))));
        // VT_I4 holding CHILDID_SELF asks for the name of the object itself rather than of a
        // child.
        VARIANT self{};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR got = nullptr;
        EXPECT_EQ(accessible->get_accName(self, &got), S_OK);
        // A null BSTR compares as the empty name, so a missing name fails the check instead of
        // building a string from null.
        EXPECT_EQ(got != nullptr ? platform::win32::toUtf8(std::wstring_view(got)) : std::string(), name);
        // The returned BSTR belongs to the caller; SysFreeString accepts null.
        SysFreeString(got);
        accessible->Release();
    }
}

TEST_F(Win32Form1WindowTest, enterPressesTheFocusedButtonAndCtrlQRunsTheOrderlyClose) {
    rig.settings.set("Text1", recordingsFolder());
    win32::Form1Window& window = loadWindow();
    window.form().ShowAfterLoad();
    const HWND toggle = window.control("PushButton1");
    SetFocus(toggle);
    MSG enter{toggle, WM_KEYDOWN, VK_RETURN, 1, 0, {}};
    EXPECT_TRUE(window.PreTranslateMessage(enter));
    EXPECT_TRUE(isMonitoring(window.form().controller().state()));
    // Enter on a box presses nothing.
    SetFocus(window.control("Text1"));
    MSG enterInBox{window.control("Text1"), WM_KEYDOWN, VK_RETURN, 1, 0, {}};
    // The result is not checked: only that monitoring goes on and nothing closes.
    window.PreTranslateMessage(enterInBox);
    EXPECT_TRUE(isMonitoring(window.form().controller().state()));
    EXPECT_FALSE(window.form().unloaded());

    // Ctrl+Q, with Ctrl held as the keyboard's state says.
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    BYTE held[256];
    std::copy(std::begin(keys), std::end(keys), std::begin(held));
    held[VK_CONTROL] = held[VK_LCONTROL] = 0x80;
    SetKeyboardState(held);
    MSG quit{window.control("Text1"), WM_KEYDOWN, 'Q', 1, 0, {}};
    const bool taken = window.PreTranslateMessage(quit);
    // The saved state is put back right after the call, before any assertion, so Ctrl does not
    // stay held for later tests.
    SetKeyboardState(keys);
    EXPECT_TRUE(taken);
    EXPECT_TRUE(window.form().unloaded());
    EXPECT_FALSE(isMonitoring(window.form().controller().state()));
    EXPECT_EQ(rig.settings.get("StartStopState"), "Off");
    // The orderly close ends the program exactly once.
    EXPECT_EQ(programEnds, 1);
}

TEST_F(Win32Form1WindowTest, aClickOnTheToggleStartsMonitoringAndTheCloseBoxStopsItAndStoresOff) {
    rig.settings.set("Text1", recordingsFolder());
    win32::Form1Window& window = loadWindow();
    window.form().ShowAfterLoad();
    EXPECT_TRUE(IsWindowVisible(window.window()));
    const HWND toggle = window.control("PushButton1");
    // BM_CLICK runs the button's own click handling, as a mouse click would.
    SendMessageW(toggle, BM_CLICK, 0, 0);
    EXPECT_TRUE(isMonitoring(window.form().controller().state()));
    EXPECT_EQ(win32::WindowText(toggle), "Stop Monitoring");
    EXPECT_EQ(rig.settings.get("StartStopState"), "On");
    // Monitoring runs for a second before the close, so the close stops a running monitor.
    rig.run(1s);
    // The close box (and taskkill, which sends the same WM_CLOSE): the
    // orderly close stops monitoring, stores "Off" and ends the program.
    SendMessageW(window.window(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(isMonitoring(window.form().controller().state()));
    EXPECT_EQ(rig.settings.get("StartStopState"), "Off");
    EXPECT_TRUE(window.form().unloaded());
    EXPECT_EQ(programEnds, 1);
    EXPECT_FALSE(IsWindowVisible(window.window()));
}

TEST_F(Win32Form1WindowTest, theSessionsEndRunsTheOrderlyClose) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    win32::Form1Window& window = loadWindow();
    EXPECT_EQ(win32::WindowText(window.control("PushButton1")), "Stop Monitoring");
    // A nonzero reply lets the session end; the close itself only runs on WM_ENDSESSION with
    // wParam TRUE.
    EXPECT_TRUE(SendMessageW(window.window(), WM_QUERYENDSESSION, 0, 0));
    SendMessageW(window.window(), WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(rig.settings.get("StartStopState"), "Off");
    EXPECT_TRUE(window.form().unloaded());
}

TEST_F(Win32Form1WindowTest, minimisingTheWindowTakesItToTheTrayOnceAndTheTrayBringsItBack) {
    win32::Form1Window& window = loadWindow();
    window.form().ShowAfterLoad();
    ShowWindow(window.window(), SW_MINIMIZE);
    // Pending events are drained before the checks, so the move to the tray has run by then.
    rig.loop.processPendingEvents();
    EXPECT_FALSE(IsWindowVisible(window.window()));
    EXPECT_TRUE(window.form().trayNoticeShown());
    doubleClickTray(1);
    EXPECT_TRUE(IsWindowVisible(window.window()));
    EXPECT_FALSE(IsIconic(window.window()));
    // Both the system's IsIconic and the window's own IsMinimized must show the window restored.
    EXPECT_FALSE(window.IsMinimized());
}

}  // namespace
}  // namespace sonivell::testing
