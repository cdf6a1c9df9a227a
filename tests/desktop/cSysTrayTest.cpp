#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/cSysTray.h"
#include "platform/sim/SimEventLoop.h"
#include "platform/sim/SimMessageWindows.h"
#include "platform/sim/SimNotifyIcons.h"

using namespace std::chrono_literals;
using namespace sonivell;
using namespace sonivell::platform;
using sonivell::platform::sim::SimEventLoop;
using sonivell::platform::sim::SimMessageWindows;
using sonivell::platform::sim::SimNotifyIcons;

namespace {

// The tray control on the simulated platform, with every event it raises
// written down as text.
struct TrayFixture : testing::Test {
    SimEventLoop loop;
    SimMessageWindows windows{loop};
    SimNotifyIcons shell{loop, windows};
    std::unique_ptr<cSysTray> tray = makeTray(true);
    std::vector<std::string> events;
    std::vector<std::string> changed;

    std::unique_ptr<cSysTray> makeTray(bool userMode) {
        auto control = std::make_unique<cSysTray>(shell, windows, loop, userMode);
        control->MouseMove = [this](std::int32_t id) { events.push_back("MouseMove " + std::to_string(id)); };
        control->MouseDown = [this](std::int16_t b, std::int32_t id) { events.push_back(describe("MouseDown", b, id)); };
        control->MouseUp = [this](std::int16_t b, std::int32_t id) { events.push_back(describe("MouseUp", b, id)); };
        control->MouseDblClick = [this](std::int16_t b, std::int32_t id) {
            events.push_back(describe("MouseDblClick", b, id));
        };
        control->PropertyChanged = [this](std::string_view name) { changed.emplace_back(name); };
        return control;
    }
    static std::string describe(const char* event, int button, int id) {
        return std::string(event) + " " + std::to_string(button) + " " + std::to_string(id);
    }
    const SimNotifyIcons::Call& lastCall() const { return shell.calls().back(); }
};

template <std::size_t N>
std::string fieldBytes(const std::array<char, N>& field) {
    return std::string(field.data(), N);
}

TEST_F(TrayFixture, anIconWithoutTipOrPictureIsAddedWithTheCallbackMessageAlone) {
    tray->setInTray(true);
    ASSERT_EQ(shell.calls().size(), 1u);
    const auto& [message, record, result] = shell.calls()[0];
    EXPECT_EQ(message, NIM_ADD);
    EXPECT_TRUE(result);
    EXPECT_EQ(record.cbSize, 488u);
    EXPECT_EQ(record.hWnd, tray->hWnd());
    EXPECT_EQ(record.uID, 0u);
    EXPECT_EQ(record.uFlags, NIF_MESSAGE);
    EXPECT_EQ(record.uCallbackMessage, 1125u);
    EXPECT_EQ(record.hIcon, 0u);
    EXPECT_EQ(fieldBytes(record.szTip), std::string(128, '\0'));  // untouched fields stay zero
    EXPECT_EQ(changed, (std::vector<std::string>{"InTray"}));
}

TEST_F(TrayFixture, theTipAndPictureSetBeforeGoIntoTheAddRecord) {
    tray->setTrayTip("Sonivell");
    tray->setTrayIcon(shell.programIcon());
    shell.clearCalls();
    tray->setInTray(true);
    ASSERT_EQ(shell.calls().size(), 1u);
    const NotifyIconData& record = lastCall().data;
    EXPECT_EQ(record.uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    EXPECT_EQ(record.hIcon, SimNotifyIcons::kProgramIconHandle);
    EXPECT_EQ(fieldBytes(record.szTip), std::string("Sonivell") + '\0' + std::string(119, ' '));
    ASSERT_NE(shell.icon(tray->hWnd(), 0), nullptr);
    EXPECT_EQ(shell.icon(tray->hWnd(), 0)->tip, "Sonivell");
}

TEST_F(TrayFixture, settingInTrayToItsCurrentValueSendsNothingAndChangesNothing) {
    tray->setInTray(false);
    EXPECT_TRUE(shell.calls().empty());
    EXPECT_TRUE(changed.empty());
    tray->setInTray(true);
    shell.clearCalls();
    changed.clear();
    tray->setInTray(true);
    EXPECT_TRUE(shell.calls().empty());
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(shell.iconCount(), 1u);
}

TEST_F(TrayFixture, theTipIsCutAtTheFieldAndPaddedWithSpaces) {
    tray->setInTray(true);
    struct Case {
        std::size_t length;
        std::string expected;
    };
    const std::string x127(127, 'x');
    const Case cases[] = {
        {0, std::string(1, '\0') + std::string(127, ' ')},
        {5, std::string(5, 'x') + '\0' + std::string(122, ' ')},
        {127, x127 + '\0'},
        {128, std::string(128, 'x')},  // as long as the field: no NUL
        {300, std::string(128, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        tray->setTrayTip(std::string(c.length, 'x'));
        EXPECT_EQ(lastCall().message, NIM_MODIFY);
        EXPECT_EQ(lastCall().data.uFlags, NIF_TIP);
        EXPECT_EQ(fieldBytes(lastCall().data.szTip), c.expected);
        EXPECT_EQ(tray->TrayTip(), std::string(c.length, 'x'));  // the property keeps the whole text
    }
}

TEST_F(TrayFixture, onlyIconPicturesAreTaken) {
    tray->setInTray(true);
    shell.clearCalls();
    changed.clear();
    for (const Picture& wrong : {Picture{PictureType::Bitmap, 0x55}, Picture{PictureType::Metafile, 0x56}, Picture{}}) {
        tray->setTrayIcon(wrong);
    }
    EXPECT_TRUE(shell.calls().empty());
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(tray->TrayIcon(), Picture{});

    const Picture icon{PictureType::Icon, 0x77};
    tray->setTrayIcon(icon);
    ASSERT_EQ(shell.calls().size(), 1u);
    EXPECT_EQ(lastCall().message, NIM_MODIFY);
    EXPECT_EQ(lastCall().data.uFlags, NIF_ICON);
    EXPECT_EQ(lastCall().data.hIcon, 0x77u);
    EXPECT_EQ(tray->TrayIcon(), icon);
    EXPECT_EQ(changed, (std::vector<std::string>{"TrayIcon"}));
}

TEST_F(TrayFixture, eachMouseMessageRaisesItsEventAndOthersRaiseNothing) {
    tray->setInTray(true);
    struct Case {
        UInt message;
        const char* event;  // nullptr: nothing
    };
    const Case cases[] = {
        {WM_MOUSEMOVE, "MouseMove 0"},          {WM_LBUTTONDOWN, "MouseDown 1 0"},
        {WM_LBUTTONUP, "MouseUp 1 0"},          {WM_LBUTTONDBLCLK, "MouseDblClick 1 0"},
        {WM_RBUTTONDOWN, "MouseDown 2 0"},      {WM_RBUTTONUP, "MouseUp 2 0"},
        {WM_RBUTTONDBLCLK, "MouseDblClick 2 0"}, {WM_MBUTTONDOWN, nullptr},
        {WM_MBUTTONUP, nullptr},                {WM_MBUTTONDBLCLK, nullptr},
        {NIN_BALLOONSHOW, nullptr},             {0x0401, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        events.clear();
        ASSERT_TRUE(shell.mouse(tray->hWnd(), 0, c.message));
        loop.runPosted();
        EXPECT_EQ(events, c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{});
    }
}

TEST_F(TrayFixture, takingTheIconOutRestoresTheWindowProcedureAndEndsTheEvents) {
    const WindowProc original = windows.windowProc(tray->hWnd());
    tray->setInTray(true);
    EXPECT_NE(windows.windowProc(tray->hWnd()), original);
    EXPECT_EQ(windows.userData(tray->hWnd()), reinterpret_cast<std::intptr_t>(tray.get()));

    tray->setInTray(false);
    EXPECT_EQ(lastCall().message, NIM_DELETE);
    EXPECT_EQ(lastCall().data.uFlags, 0u);
    EXPECT_EQ(lastCall().data.cbSize, 488u);
    EXPECT_EQ(windows.windowProc(tray->hWnd()), original);
    EXPECT_EQ(shell.iconCount(), 0u);

    // A click the tray had already queued reaches the old procedure only.
    windows.postMessage(tray->hWnd(), kTrayCallbackMessage, 0, WM_LBUTTONDBLCLK);
    loop.runPosted();
    EXPECT_TRUE(events.empty());
}

TEST_F(TrayFixture, destroyingTheControlRemovesItsIconAndWindow) {
    tray->setInTray(true);
    const Hwnd hWnd = tray->hWnd();
    changed.clear();
    tray.reset();
    ASSERT_FALSE(shell.calls().empty());
    EXPECT_EQ(lastCall().message, NIM_DELETE);
    EXPECT_EQ(lastCall().data.hWnd, hWnd);
    EXPECT_EQ(shell.iconCount(), 0u);
    EXPECT_FALSE(windows.isWindow(hWnd));
    EXPECT_TRUE(changed.empty());  // nothing is saved for a host that is going away
}

TEST_F(TrayFixture, inADesignerTheIconIsOnlyRequestedAndARunningHostAddsIt) {
    auto designed = makeTray(false);
    designed->setInTray(true);
    designed->setTrayIcon(shell.programIcon());
    designed->setTrayTip("Sonivell");
    EXPECT_TRUE(designed->InTray());
    EXPECT_TRUE(shell.calls().empty());
    PropertyBag saved;
    designed->WriteProperties(saved);
    EXPECT_EQ(saved.writes(), (std::vector<std::string>{"InTray", "TrayIcon", "TrayTip"}));
    designed.reset();
    EXPECT_TRUE(shell.calls().empty());

    // The running program reads the saved properties: add first (the new
    // instance has no tip or picture yet), then the picture, then the tip.
    tray->ReadProperties(saved);
    EXPECT_EQ(saved.reads(), (std::vector<std::string>{"InTray", "TrayIcon", "TrayTip"}));
    ASSERT_EQ(shell.calls().size(), 3u);
    EXPECT_EQ(shell.calls()[0].message, NIM_ADD);
    EXPECT_EQ(shell.calls()[0].data.uFlags, NIF_MESSAGE);
    EXPECT_EQ(shell.calls()[1].message, NIM_MODIFY);
    EXPECT_EQ(shell.calls()[1].data.uFlags, NIF_ICON);
    EXPECT_EQ(shell.calls()[2].message, NIM_MODIFY);
    EXPECT_EQ(shell.calls()[2].data.uFlags, NIF_TIP);
    EXPECT_EQ(shell.icon(tray->hWnd(), 0)->tip, "Sonivell");
}

TEST_F(TrayFixture, aNewlyPlacedControlHasTheDefaultTipAndSavesAllThreeProperties) {
    tray->InitProperties();
    EXPECT_EQ(tray->TrayTip(), std::string("Vozeza Verodi") + '\0');
    EXPECT_EQ(tray->TrayTip().size(), 14u);
    EXPECT_FALSE(tray->InTray());
    PropertyBag bag;
    tray->WriteProperties(bag);
    EXPECT_EQ(bag.writes(), (std::vector<std::string>{"InTray", "TrayIcon", "TrayTip"}));
    EXPECT_EQ(std::get<bool>(bag.value("InTray")), false);
    EXPECT_EQ(std::get<Picture>(bag.value("TrayIcon")), Picture{});
    EXPECT_EQ(std::get<std::string>(bag.value("TrayTip")), tray->TrayTip());

    // Nothing saved: the defaults.
    auto fresh = makeTray(true);
    fresh->ReadProperties(PropertyBag{});
    EXPECT_EQ(fresh->TrayTip(), tray->TrayTip());
    EXPECT_FALSE(fresh->InTray());
}

// --- Balloons ---------------------------------------------------------------

struct BalloonFixture : TrayFixture {
    void SetUp() override {
        tray->setInTray(true);
        shell.clearCalls();
    }
    std::size_t balloonsSent() const {
        std::size_t n = 0;
        for (const auto& call : shell.calls())
            if ((call.data.uFlags & NIF_INFO) && call.data.szInfo[0] != '\0') ++n;
        return n;
    }
};

TEST_F(BalloonFixture, theBalloonRecordCarriesTitleTextAndTimeout) {
    shell.setBalloonLifetime(1s);
    tray->ShowBalloon("has been minimized", "Sonivell", 5, true);
    const NotifyIconData& record = shell.calls().front().data;
    EXPECT_EQ(shell.calls().front().message, NIM_MODIFY);
    EXPECT_EQ(record.uFlags, NIF_INFO);
    EXPECT_EQ(record.uTimeout, 5000u);
    EXPECT_EQ(record.dwInfoFlags, 0u);
    EXPECT_EQ(fieldBytes(record.szInfoTitle), std::string("Sonivell") + '\0' + std::string(55, ' '));
    EXPECT_EQ(textFieldValue(record.szInfo), "has been minimized");
    EXPECT_EQ(fieldBytes(record.szInfo).substr(18), '\0' + std::string(237, ' '));
}

TEST_F(BalloonFixture, showOnceShowsOnceAndCallsWithoutItDoNotCount) {
    for (int i = 0; i < 3; ++i) tray->ShowBalloon("text", "title", 0, false);
    EXPECT_EQ(balloonsSent(), 3u);
    EXPECT_EQ(tray->balloonCount(), 0);

    tray->ShowBalloon("text", "title", 0, true);
    EXPECT_EQ(balloonsSent(), 4u);
    EXPECT_EQ(tray->balloonCount(), 1);

    tray->ShowBalloon("text", "title", 5, true);  // fails the gate: returns at once
    EXPECT_EQ(balloonsSent(), 4u);
    EXPECT_EQ(loop.now(), 0ms);

    tray->ShowBalloon("text", "title", 0, false);
    EXPECT_EQ(balloonsSent(), 5u);
}

TEST_F(BalloonFixture, aBalloonStillUpAfterShowTimerIsTakenDown) {
    shell.setBalloonLifetime(30s);  // a tray that would keep it up longer
    tray->ShowBalloon("text", "title", 5, true);
    EXPECT_EQ(loop.now(), 5000ms);
    ASSERT_EQ(shell.calls().size(), 2u);
    const NotifyIconData& takeDown = shell.calls()[1].data;
    EXPECT_EQ(shell.calls()[1].message, NIM_MODIFY);
    EXPECT_EQ(takeDown.uFlags, NIF_INFO);
    EXPECT_EQ(fieldBytes(takeDown.szInfo), '\0' + std::string(255, ' '));
    EXPECT_EQ(fieldBytes(takeDown.szInfoTitle), '\0' + std::string(63, ' '));
    // The flag stays until the tray reports the balloon gone.
    EXPECT_TRUE(tray->balloonShowing());
    loop.runPosted();
    EXPECT_FALSE(tray->balloonShowing());
}

TEST_F(BalloonFixture, aClickedBalloonEndsTheWaitAtOnceWithoutATakeDown) {
    shell.setBalloonLifetime(30s);
    loop.schedule(2s, [&] { shell.clickBalloon(tray->hWnd(), 0); });
    tray->ShowBalloon("text", "title", 5, true);
    EXPECT_EQ(loop.now(), 2000ms);
    EXPECT_EQ(shell.calls().size(), 1u);
    EXPECT_FALSE(tray->balloonShowing());
}

TEST_F(BalloonFixture, aBalloonTheTrayHidesItselfEndsTheWaitThen) {
    shell.setBalloonLifetime(3s);
    tray->ShowBalloon("text", "title", 5, true);
    EXPECT_EQ(loop.now(), 3000ms);
    EXPECT_EQ(shell.calls().size(), 1u);
}

TEST_F(BalloonFixture, handlersRunWhileTheBalloonWaits) {
    shell.setBalloonLifetime(30s);
    loop.schedule(1s, [&] { shell.mouse(tray->hWnd(), 0, WM_LBUTTONDBLCLK); });
    tray->ShowBalloon("text", "title", 5, true);
    EXPECT_EQ(events, (std::vector<std::string>{"MouseDblClick 1 0"}));
}

TEST_F(BalloonFixture, withoutShowTimerTheCallReturnsAtOnce) {
    tray->ShowBalloon("text", "title", 0, false);
    tray->ShowBalloon("text", "title", -3, false);
    EXPECT_EQ(loop.now(), 0ms);
    ASSERT_EQ(shell.calls().size(), 2u);
    EXPECT_EQ(shell.calls()[0].data.uTimeout, 0u);
    EXPECT_EQ(shell.calls()[1].data.uTimeout, 0u);
}

TEST_F(BalloonFixture, aBalloonForAnIconNotInTheTrayWaitsTheFullTime) {
    tray->setInTray(false);
    shell.clearCalls();
    tray->ShowBalloon("text", "title", 5, true);
    EXPECT_EQ(loop.now(), 5000ms);
    ASSERT_EQ(shell.calls().size(), 2u);
    EXPECT_FALSE(shell.calls()[0].result);
    EXPECT_FALSE(shell.calls()[1].result);
    EXPECT_EQ(tray->balloonCount(), 1);
    EXPECT_TRUE(tray->balloonShowing());
}

TEST_F(BalloonFixture, aShowTimerPastThirtyTwoBitMillisecondsFailsBeforeAnythingIsSent) {
    EXPECT_THROW(tray->ShowBalloon("text", "title", 2147484, true), std::overflow_error);
    EXPECT_TRUE(shell.calls().empty());
    EXPECT_EQ(tray->balloonCount(), 0);

    shell.setBalloonLifetime(1s);
    EXPECT_NO_THROW(tray->ShowBalloon("text", "title", 2147483, true));
    EXPECT_EQ(shell.calls().front().data.uTimeout, 2147483000u);
}

TEST_F(BalloonFixture, aControlDestroyedDuringItsWaitIsLeftAlone) {
    shell.setBalloonLifetime(30s);
    tray->MouseDblClick = [this](std::int16_t, std::int32_t) { tray.reset(); };
    loop.schedule(1s, [&] { shell.mouse(tray->hWnd(), 0, WM_LBUTTONDBLCLK); });
    tray->ShowBalloon("text", "title", 5, true);
    EXPECT_EQ(tray, nullptr);
    EXPECT_EQ(shell.iconCount(), 0u);
    EXPECT_LT(loop.now(), 5000ms);
}

}  // namespace
