// What assistive technology hears of the Win32 face beyond the controls'
// own names: the threshold as its level, the volume in percent, the meter
// as an indicator of the input level with its reading, the status line as
// a status; and each change told to listeners (win events), the meter's no
// more often than it is painted.
#include "Win32FaceFixture.h"

#include <chrono>
#include <string>
#include <vector>

#include "form/KeyboardSteps.h"
#include "form/LevelScale.h"
#include "ui/win32/AccessibleAnnotations.h"
#include "ui/win32/LevelMeterWindow.h"
#include "ui/win32/Win32Controls.h"
#include "platform/win32/WideText.h"

#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

namespace sonivell::testing {
namespace {

using namespace std::chrono_literals;
using Win32Form1AccessibilityTest = Win32FaceFixture;

// What a reader asks of a window's object: its name, value and role.
struct Heard {
    std::string name, value;
    long role = 0;
};

Heard readOf(HWND control) {
    Heard heard;
    IAccessible* accessible = nullptr;
    if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                          reinterpret_cast<void**>(&accessible)))) {
        ADD_FAILURE() << "no accessible object";
        return heard;
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    const auto text = [&](auto get) {
        BSTR got = nullptr;
        std::string read;
        if ((accessible->*get)(self, &got) == S_OK && got != nullptr) read = platform::win32::toUtf8(std::wstring_view(got));
        SysFreeString(got);
        return read;
    };
    heard.name = text(&IAccessible::get_accName);
    heard.value = text(&IAccessible::get_accValue);
    VARIANT role{};
    if (accessible->get_accRole(self, &role) == S_OK && role.vt == VT_I4) heard.role = role.lVal;
    VariantClear(&role);
    accessible->Release();
    return heard;
}

// The win events of this process about the client area of a window, as an
// out-of-context listener (a screen reader) receives them: with the
// messages of the thread.
class EventListener {
public:
    EventListener() {
        listener_ = this;
        hook_ = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_LIVEREGIONCHANGED, nullptr, &heard,
                                GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    }
    ~EventListener() {
        if (hook_ != nullptr) UnhookWinEvent(hook_);
        listener_ = nullptr;
    }
    EventListener(const EventListener&) = delete;
    EventListener& operator=(const EventListener&) = delete;

    // How many of `event` about `window` came since the last count.
    int count(DWORD event, HWND window) {
        pump();
        int n = 0;
        for (const auto& [e, w] : events_) n += e == event && w == window ? 1 : 0;
        return n;
    }
    void forget() {
        pump();
        events_.clear();
    }
    // Whether this system delivers the events at all: one raised here comes back.
    bool delivers(HWND window) {
        forget();
        NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
        const bool came = hook_ != nullptr && count(EVENT_OBJECT_VALUECHANGE, window) == 1;
        events_.clear();
        return came;
    }

private:
    static void CALLBACK heard(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
        if (listener_ != nullptr && object == OBJID_CLIENT && child == CHILDID_SELF) {
            listener_->events_.emplace_back(event, window);
        }
    }
    static void pump() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    static inline EventListener* listener_ = nullptr;
    HWINEVENTHOOK hook_ = nullptr;
    std::vector<std::pair<DWORD, HWND>> events_;
};

constexpr const char* kNoEvents = "this system delivers no win events to a listener of its own process";

TEST_F(Win32Form1AccessibilityTest, theSlidersReadAsTheirLevelsTheMeterAsTheInputLevelAndTheStatusLineAsAStatus) {
    rig.settings.set("Sound Level", "12000");
    win32::Form1Window& window = loadWindow();
    window.form().ShowAfterLoad();
    if (window.givenNames().empty()) GTEST_SKIP() << "this accessibility runtime takes no names (Wine's)";
    // The threshold as the label beside it shows it ("−45.5 dBFS"), the volume in percent.
    const Heard threshold = readOf(window.control("Slider2"));
    EXPECT_EQ(threshold.value, win32::WindowText(window.control("lblThreshold")));
    EXPECT_EQ(threshold.value, LevelScale::ThresholdText(12000, 65535));
    EXPECT_EQ(threshold.role, ROLE_SYSTEM_SLIDER);
    const Heard volume = readOf(window.control("sldVol"));
    EXPECT_EQ(volume.value, win32::WindowText(window.control("lblVolPer")));
    EXPECT_EQ(volume.value.back(), '%');
    // A step of the user's: the new level is read.
    SendMessageW(window.control("Slider2"), WM_KEYDOWN, VK_RIGHT, 1);
    EXPECT_EQ(readOf(window.control("Slider2")).value,
              LevelScale::ThresholdText(form::ThresholdAfterKey(12000, 65535, form::SliderKey::StepUp), 65535));

    // The meter: an indicator of the input level, its reading as drawn.
    win32::LevelMeterWindow& meter = window.meter();
    Heard level = readOf(meter.window());
    EXPECT_EQ(level.role, ROLE_SYSTEM_PROGRESSBAR);
    EXPECT_EQ(level.name, "Input level");
    EXPECT_EQ(level.value, "\u2212\u221E dBFS");
    meter.setPeak(8231, 10s);
    UpdateWindow(meter.window());
    EXPECT_EQ(readOf(meter.window()).value, LevelScale::PeakText(8231));

    // The status line: a status named by what it says.
    window.statusLine().Show("Monitoring...", false);
    const Heard status = readOf(window.control("lblStatus"));
    EXPECT_EQ(status.role, ROLE_SYSTEM_STATUSBAR);
    EXPECT_EQ(status.name, "Monitoring...");
    EXPECT_EQ(status.value, "Monitoring...");
}

TEST_F(Win32Form1AccessibilityTest, aNewValueTextIsToldOnceAndTheSameTextAgainIsNot) {
    win32::Form1Window& window = loadWindow();
    window.form().ShowAfterLoad();
    EventListener listener;
    if (!listener.delivers(window.control("Slider2"))) GTEST_SKIP() << kNoEvents;
    struct Case {
        const char* slider;
        const char* text;
        int told;
    };
    win32::AccessibleAnnotations annotations;
    for (const char* name : {"Slider2", "sldVol"}) {
        const HWND slider = window.control(name);
        win32::SliderAdapter adapter(slider, form::LayoutOf(form::Form1Layout::kControls, name), window.toolTips(),
                                     annotations);
        // The position stays: whatever is told is the text's.
        for (const Case& c : {Case{name, "\u221210.0 dBFS", 1}, Case{name, "\u221210.0 dBFS", 0},
                              Case{name, "\u221210.5 dBFS", 1}, Case{name, "35%", 1}}) {
            SCOPED_TRACE(std::string(c.slider) + " " + c.text);
            listener.forget();
            adapter.SetValueText(c.text);
            EXPECT_EQ(adapter.valueText(), c.text);
            EXPECT_EQ(listener.count(EVENT_OBJECT_VALUECHANGE, slider), c.told);
        }
    }
    // The form's own: the user's step on the threshold tells its new level.
    listener.forget();
    SendMessageW(window.control("Slider2"), WM_KEYDOWN, VK_RIGHT, 1);
    EXPECT_GE(listener.count(EVENT_OBJECT_VALUECHANGE, window.control("Slider2")), 1);
}

TEST_F(Win32Form1AccessibilityTest, theMetersReadingIsToldAsItIsPaintedAndNoMoreOften) {
    win32::Form1Window& window = loadWindow();
    window.form().ShowAfterLoad();
    EventListener listener;
    win32::LevelMeterWindow& meter = window.meter();
    if (!listener.delivers(meter.window())) GTEST_SKIP() << kNoEvents;
    listener.forget();
    EXPECT_EQ(meter.toldReading(), LevelScale::PeakText(0));
    struct Step {
        std::chrono::milliseconds at;
        std::int32_t peak;
        std::int32_t told;  // the reading a listener has after it
        int events;
    };
    // Within a repaint's interval a new peak waits for the next paint; so
    // does what a listener hears.
    const std::vector<Step> steps = {
        {1000ms, 8231, 8231, 1},
        {1050ms, 16000, 8231, 0},
        {1090ms, 20000, 8231, 0},
        {1150ms, 20000, 20000, 1},
        {1300ms, 20000, 20000, 0},  // the same reading: nothing new
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.at.count()) + " ms, peak " + std::to_string(step.peak));
        meter.setPeak(step.peak, step.at);
        UpdateWindow(meter.window());
        EXPECT_EQ(meter.toldReading(), LevelScale::PeakText(step.told));
        EXPECT_EQ(listener.count(EVENT_OBJECT_VALUECHANGE, meter.window()), step.events);
        listener.forget();
    }
    // Silence: the floor's reading.
    meter.clearPeak();
    UpdateWindow(meter.window());
    EXPECT_EQ(meter.toldReading(), "\u2212\u221E dBFS");
    EXPECT_EQ(listener.count(EVENT_OBJECT_VALUECHANGE, meter.window()), 1);
}

TEST_F(Win32Form1AccessibilityTest, aNewStatusIsToldAsALiveRegionsChange) {
    win32::Form1Window& window = loadWindow();
    window.form().ShowAfterLoad();
    const HWND line = window.control("lblStatus");
    EventListener listener;
    if (!listener.delivers(line)) GTEST_SKIP() << kNoEvents;
    struct Case {
        const char* text;
        bool notice;
        int told;
    };
    for (const Case& c : {Case{"Monitoring...", false, 1}, Case{"Monitoring...", false, 0},
                          Case{"No sound from the input", true, 1}, Case{"No sound from the input", false, 0}}) {
        SCOPED_TRACE(c.text);
        listener.forget();
        window.statusLine().Show(c.text, c.notice);
        EXPECT_EQ(win32::WindowText(line), c.text);
        EXPECT_EQ(listener.count(EVENT_OBJECT_LIVEREGIONCHANGED, line), c.told);
        EXPECT_EQ(listener.count(EVENT_OBJECT_VALUECHANGE, line), c.told);
    }
}

}  // namespace
}  // namespace sonivell::testing
