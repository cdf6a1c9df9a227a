/*
 * Checks the cSysTray control against a simulated tray and event loop. The tests cover which calls
 * reach the tray when InTray, TrayTip and TrayIcon change, how mouse activations come back as
 * events, how properties are saved and read, and how ShowBalloon waits. The tray records each call
 * with its result, and the fixture turns every event and property notice into text, so tests
 * compare lists. Notices are posted to the loop and delivered only by runPosted, and the control
 * must drop those still queued when its icon leaves the tray or the control is destroyed. Balloon
 * waits run on the loop's simulated clock, so a wait shows as a change in loop.now().
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/cSysTray.h"
#include "platform/sim/SimEventLoop.h"
#include "platform/sim/SimTrayIcon.h"

using namespace std::chrono_literals;
using namespace sonivell;
using namespace sonivell::platform;
using sonivell::platform::sim::SimEventLoop;
using sonivell::platform::sim::SimTrayIcon;
using Op = SimTrayIcon::Op;
using Activation = platform::TrayIcon::Activation;
using MouseAction = platform::TrayIcon::MouseAction;
using Button = platform::TrayIcon::Button;

namespace {

// The tray control on the simulated platform, with every event it raises
// written down as text.
struct TrayFixture : testing::Test {
    // Declared before the control, so the loop and tray are destroyed after it and the control's
    // destructor can still hide the icon.
    SimEventLoop loop;
    SimTrayIcon shell{loop};
    // Built with userMode true, like a running program; makeTray(false) gives the designer case
    // tested further down.
    std::unique_ptr<cSysTray> tray = makeTray(true);
    std::vector<std::string> events;
    std::vector<std::string> changed;

    std::unique_ptr<cSysTray> makeTray(bool userMode) {
        auto control = std::make_unique<cSysTray>(shell, loop, userMode);
        control->MouseMove = [this](std::int32_t id) { events.push_back("MouseMove " + std::to_string(id)); };
        control->MouseDown = [this](std::int16_t b, std::int32_t id) { events.push_back(describe("MouseDown", b, id)); };
        control->MouseUp = [this](std::int16_t b, std::int32_t id) { events.push_back(describe("MouseUp", b, id)); };
        control->MouseDblClick = [this](std::int16_t b, std::int32_t id) {
            events.push_back(describe("MouseDblClick", b, id));
        };
        control->Activate = [this](std::int32_t id) { events.push_back("Activate " + std::to_string(id)); };
        // Property notices are kept apart from events and record only the property name.
        control->PropertyChanged = [this](std::string_view name) { changed.emplace_back(name); };
        return control;
    }
    static std::string describe(const char* event, int button, int id) {
        return std::string(event) + " " + std::to_string(button) + " " + std::to_string(id);
    }
    // Most tests check only the newest call; it must not be used while the record is empty.
    const SimTrayIcon::Call& lastCall() const { return shell.calls().back(); }
};

// An icon placed with no tip or picture gets a Show with an empty tip and picture 0, and InTray is
// the only notice raised.
TEST_F(TrayFixture, anIconWithoutTipOrPictureIsShownWithNeither) {
    tray->setInTray(true);
    ASSERT_EQ(shell.calls().size(), 1u);
    const SimTrayIcon::Call& call = shell.calls()[0];
    EXPECT_EQ(call.op, Op::Show);
    EXPECT_TRUE(call.result);
    EXPECT_EQ(call.tip, "");
    EXPECT_EQ(call.picture, 0u);
    EXPECT_TRUE(shell.isShown());
    EXPECT_EQ(changed, (std::vector<std::string>{"InTray"}));
}

TEST_F(TrayFixture, theTipAndPictureSetBeforeGoWithTheIcon) {
    tray->setTrayTip("Sonivell");
    tray->setTrayIcon(shell.programIcon());
    EXPECT_TRUE(shell.calls().empty());  // nothing reaches the tray before the icon is in it
    tray->setInTray(true);
    ASSERT_EQ(shell.calls().size(), 1u);
    EXPECT_EQ(lastCall().op, Op::Show);
    EXPECT_EQ(lastCall().picture, SimTrayIcon::kProgramIconHandle);
    EXPECT_EQ(lastCall().tip, "Sonivell");
    ASSERT_NE(shell.icon(), nullptr);
    EXPECT_EQ(shell.icon()->tip, "Sonivell");
    EXPECT_EQ(shell.icon()->picture, SimTrayIcon::kProgramIconHandle);
}

// Only a change of InTray reaches the tray. Setting false while already out, or true while already
// in, sends nothing and raises no notice.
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
    EXPECT_TRUE(shell.isShown());
}

TEST_F(TrayFixture, theTipTheTrayGetsIsCutAtItsSizeAndItsFirstNul) {
    tray->setInTray(true);
    struct Case {
        std::string tip;
        std::string shown;
    };
    // The tip sent to the tray is at most 128 bytes and ends before any NUL. For example, x127
    // plus é is 129 bytes; cutting at 128 would split the two-byte é, so it is dropped and 127
    // bytes remain.
    const std::string x127(127, 'x');
    const Case cases[] = {
        {"", ""},
        {"xxxxx", "xxxxx"},
        {x127, x127},
        {std::string(128, 'x'), std::string(128, 'x')},  // as long as the limit: whole
        {std::string(300, 'x'), std::string(128, 'x')},
        {x127 + "é", x127},                               // a character cut in two is left out
        {std::string("Vozeza Verodi") + '\0', "Vozeza Verodi"},
        {std::string("ab\0cd", 5), "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip);
        tray->setTrayTip(c.tip);
        EXPECT_EQ(lastCall().op, Op::SetTip);
        EXPECT_EQ(lastCall().tip, c.shown);
        EXPECT_EQ(tray->TrayTip(), c.tip);  // the property keeps the whole text
    }
}

// Bitmaps, metafiles and an empty Picture are ignored with no call and no notice, leaving the
// property at its empty default. An icon is then passed on with its handle and raises TrayIcon.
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
    EXPECT_EQ(lastCall().op, Op::SetPicture);
    EXPECT_EQ(lastCall().picture, 0x77u);
    EXPECT_EQ(shell.icon()->picture, 0x77u);
    EXPECT_EQ(tray->TrayIcon(), icon);
    EXPECT_EQ(changed, (std::vector<std::string>{"TrayIcon"}));
}

// Left is reported as button 1 and right as 2, each with id 0. The middle button raises nothing.
TEST_F(TrayFixture, eachMouseActionRaisesItsEventAndTheMiddleButtonNothing) {
    tray->setInTray(true);
    struct Case {
        Activation activation;
        const char* event;  // nullptr: nothing
    };
    const Case cases[] = {
        {{MouseAction::Move, Button::Left}, "MouseMove 0"},
        {{MouseAction::Down, Button::Left}, "MouseDown 1 0"},
        {{MouseAction::Up, Button::Left}, "MouseUp 1 0"},
        {{MouseAction::DoubleClick, Button::Left}, "MouseDblClick 1 0"},
        {{MouseAction::Down, Button::Right}, "MouseDown 2 0"},
        {{MouseAction::Up, Button::Right}, "MouseUp 2 0"},
        {{MouseAction::DoubleClick, Button::Right}, "MouseDblClick 2 0"},
        {{MouseAction::Down, Button::Middle}, nullptr},
        {{MouseAction::Up, Button::Middle}, nullptr},
        {{MouseAction::DoubleClick, Button::Middle}, nullptr},
    };
    for (const Case& c : cases) {
        // A number built from the action and button enum values, to tell the cases apart in a
        // failure message.
        SCOPED_TRACE(static_cast<int>(c.activation.action) * 10 + static_cast<int>(c.activation.button));
        events.clear();
        ASSERT_TRUE(shell.activate(c.activation));
        EXPECT_TRUE(events.empty());  // notices come from the event loop, never from inside a call
        // Delivers the queued notice. The case passes only if exactly the expected event came out.
        loop.runPosted();
        EXPECT_EQ(events, c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{});
    }
}

// activateByHost fails while the icon is out of the tray. Once the icon is in, Activate 0 is the
// only event raised.
TEST_F(TrayFixture, aHostsActivationRaisesActivateAloneAndOnlyWhileTheIconIsInTheTray) {
    EXPECT_FALSE(shell.activateByHost());
    tray->setInTray(true);
    ASSERT_TRUE(shell.activateByHost());
    EXPECT_TRUE(events.empty());
    loop.runPosted();
    EXPECT_EQ(events, (std::vector<std::string>{"Activate 0"}));

    // One queued when the icon goes is dropped.
    events.clear();
    // Queued while the icon is in the tray, then the icon goes before delivery, so runPosted
    // raises nothing.
    ASSERT_TRUE(shell.activateByHost());
    tray->setInTray(false);
    loop.runPosted();
    EXPECT_TRUE(events.empty());
}

TEST_F(TrayFixture, takingTheIconOutEndsTheEventsEvenThoseAlreadyQueued) {
    tray->setInTray(true);
    // A click the tray had already queued when the icon goes.
    ASSERT_TRUE(shell.activate({MouseAction::DoubleClick, Button::Left}));
    tray->setInTray(false);
    EXPECT_EQ(lastCall().op, Op::Hide);
    EXPECT_TRUE(lastCall().result);
    EXPECT_FALSE(shell.isShown());
    loop.runPosted();
    EXPECT_TRUE(events.empty());
    // With the icon gone, the tray itself refuses the click.
    EXPECT_FALSE(shell.activate({MouseAction::DoubleClick, Button::Left}));

    // Back in the tray, the control hears it again.
    tray->setInTray(true);
    ASSERT_TRUE(shell.activate({MouseAction::DoubleClick, Button::Left}));
    loop.runPosted();
    EXPECT_EQ(events, (std::vector<std::string>{"MouseDblClick 1 0"}));
}

// Destroying the control hides the icon and drops the queued mouse-down, and it raises no property
// notice.
TEST_F(TrayFixture, destroyingTheControlRemovesItsIcon) {
    tray->setInTray(true);
    ASSERT_TRUE(shell.activate({MouseAction::Down, Button::Left}));
    changed.clear();
    tray.reset();
    ASSERT_FALSE(shell.calls().empty());
    EXPECT_EQ(lastCall().op, Op::Hide);
    EXPECT_FALSE(shell.isShown());
    EXPECT_TRUE(changed.empty());  // nothing is saved for a host that is going away
    loop.runPosted();              // the queued click finds nobody
    EXPECT_TRUE(events.empty());
}

// In the designer case the properties change but nothing reaches the tray, and destroying the
// control sends nothing either. The values travel through the PropertyBag instead, written and
// read in the order InTray, TrayIcon, TrayTip.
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

    // The running program reads the saved properties: shown first (the new
    // instance has no tip or picture yet), then the picture, then the tip.
    tray->ReadProperties(saved);
    EXPECT_EQ(saved.reads(), (std::vector<std::string>{"InTray", "TrayIcon", "TrayTip"}));
    ASSERT_EQ(shell.calls().size(), 3u);
    EXPECT_EQ(shell.calls()[0].op, Op::Show);
    EXPECT_EQ(shell.calls()[0].tip, "");
    EXPECT_EQ(shell.calls()[0].picture, 0u);
    EXPECT_EQ(shell.calls()[1].op, Op::SetPicture);
    EXPECT_EQ(shell.calls()[1].picture, SimTrayIcon::kProgramIconHandle);
    EXPECT_EQ(shell.calls()[2].op, Op::SetTip);
    EXPECT_EQ(shell.icon()->tip, "Sonivell");
}

// InitProperties gives InTray false, an empty picture and the default tip, which is 14 characters
// with its trailing NUL kept in the property. Per the tip cases above, the tray would get it
// without the NUL.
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
    // Reading an empty bag leaves the same defaults as InitProperties.
    fresh->ReadProperties(PropertyBag{});
    EXPECT_EQ(fresh->TrayTip(), tray->TrayTip());
    EXPECT_FALSE(fresh->InTray());
}

// With every tray call failing, the control still keeps the values it was given and reports InTray
// true, while the tray shows nothing. Setting InTray false afterwards clears it.
TEST_F(TrayFixture, aTrayThatRefusesEverythingChangesNothingInTheControl) {
    shell.failCalls(true);
    tray->setTrayTip("Sonivell");
    tray->setInTray(true);
    tray->setTrayIcon(shell.programIcon());
    EXPECT_TRUE(tray->InTray());
    EXPECT_EQ(tray->TrayTip(), "Sonivell");
    EXPECT_EQ(tray->TrayIcon(), shell.programIcon());
    for (const auto& call : shell.calls()) EXPECT_FALSE(call.result);
    EXPECT_FALSE(shell.isShown());
    tray->setInTray(false);
    EXPECT_FALSE(tray->InTray());
}

// --- Balloons ---------------------------------------------------------------

struct BalloonFixture : TrayFixture {
    // Each balloon test starts with the icon in the tray and an empty call record, so calls()[0]
    // is the balloon.
    void SetUp() override {
        tray->setInTray(true);
        shell.clearCalls();
    }
    std::size_t balloonsSent() const { return shell.balloons().size(); }
};

// The first argument is the text and the second the title. The timer is in seconds, so 5 becomes
// 5000 ms. The title is cut to 64 characters and the text to 256.
TEST_F(BalloonFixture, theBalloonCarriesTitleTextAndTimeoutCutToTheirSizes) {
    shell.setBalloonLifetime(1s);
    tray->ShowBalloon("has been minimized", "Sonivell", 5, true);
    ASSERT_EQ(balloonsSent(), 1u);
    const SimTrayIcon::Call balloon = shell.balloons()[0];
    EXPECT_EQ(balloon.balloonTitle, "Sonivell");
    EXPECT_EQ(balloon.balloonText, "has been minimized");
    EXPECT_EQ(balloon.timeoutMs, 5000u);

    tray->ShowBalloon(std::string(300, 't'), std::string(100, 'T'), 0, false);
    EXPECT_EQ(shell.balloons()[1].balloonTitle, std::string(64, 'T'));
    EXPECT_EQ(shell.balloons()[1].balloonText, std::string(256, 't'));
}

// Only calls with showOnce true count towards balloonCount. Once the count is 1, a further
// showOnce call sends nothing, while calls with false still go out.
TEST_F(BalloonFixture, showOnceShowsOnceAndCallsWithoutItDoNotCount) {
    for (int i = 0; i < 3; ++i) tray->ShowBalloon("text", "title", 0, false);
    EXPECT_EQ(balloonsSent(), 3u);
    EXPECT_EQ(tray->balloonCount(), 0);

    tray->ShowBalloon("text", "title", 0, true);
    EXPECT_EQ(balloonsSent(), 4u);
    EXPECT_EQ(tray->balloonCount(), 1);

    tray->ShowBalloon("text", "title", 5, true);  // fails the gate: returns at once
    EXPECT_EQ(balloonsSent(), 4u);
    // The clock has not moved, so the refused call did not wait its 5 seconds.
    EXPECT_EQ(loop.now(), 0ms);

    tray->ShowBalloon("text", "title", 0, false);
    EXPECT_EQ(balloonsSent(), 5u);
}

// The tray would keep the balloon up for 30 s, so when the 5 s timer ends ShowBalloon sends
// HideBalloon itself, and the clock reads exactly 5000 ms.
TEST_F(BalloonFixture, aBalloonStillUpAfterShowTimerIsTakenDown) {
    shell.setBalloonLifetime(30s);  // a tray that would keep it up longer
    tray->ShowBalloon("text", "title", 5, true);
    EXPECT_EQ(loop.now(), 5000ms);
    ASSERT_EQ(shell.calls().size(), 2u);
    EXPECT_EQ(shell.calls()[1].op, Op::HideBalloon);
    EXPECT_TRUE(shell.calls()[1].result);
    EXPECT_FALSE(shell.icon()->balloonShowing);
    // The flag stays until the tray reports the balloon gone.
    EXPECT_TRUE(tray->balloonShowing());
    // The flag clears only when the posted balloon-gone notice is delivered.
    loop.runPosted();
    EXPECT_FALSE(tray->balloonShowing());
}

// A click scheduled at 2 s ends the wait then. Only the ShowBalloon call is recorded, and the flag
// is already clear on return.
TEST_F(BalloonFixture, aClickedBalloonEndsTheWaitAtOnceWithoutATakeDown) {
    shell.setBalloonLifetime(30s);
    loop.schedule(2s, [&] { shell.clickBalloon(); });
    tray->ShowBalloon("text", "title", 5, true);
    EXPECT_EQ(loop.now(), 2000ms);
    EXPECT_EQ(shell.calls().size(), 1u);
    EXPECT_FALSE(tray->balloonShowing());
}

// The tray closing the balloon after 3 s ends the wait at 3000 ms, and no HideBalloon is sent.
TEST_F(BalloonFixture, aBalloonTheTrayHidesItselfEndsTheWaitThen) {
    shell.setBalloonLifetime(3s);
    tray->ShowBalloon("text", "title", 5, true);
    EXPECT_EQ(loop.now(), 3000ms);
    EXPECT_EQ(shell.calls().size(), 1u);
}

// ShowBalloon runs the loop while it waits, so an activation at 1 s reaches the handler before the
// call returns.
TEST_F(BalloonFixture, handlersRunWhileTheBalloonWaits) {
    shell.setBalloonLifetime(30s);
    loop.schedule(1s, [&] { shell.activate({MouseAction::DoubleClick, Button::Left}); });
    tray->ShowBalloon("text", "title", 5, true);
    EXPECT_EQ(events, (std::vector<std::string>{"MouseDblClick 1 0"}));
}

// A timer of zero or below sends a timeout of 0 and returns without waiting.
TEST_F(BalloonFixture, withoutShowTimerTheCallReturnsAtOnce) {
    tray->ShowBalloon("text", "title", 0, false);
    tray->ShowBalloon("text", "title", -3, false);
    EXPECT_EQ(loop.now(), 0ms);
    ASSERT_EQ(shell.calls().size(), 2u);
    EXPECT_EQ(shell.calls()[0].timeoutMs, 0u);
    EXPECT_EQ(shell.calls()[1].timeoutMs, 0u);
}

// Even when the tray refuses the balloon, the call waits the whole 5 s and sends a HideBalloon
// that also fails. It still counts the balloon and leaves balloonShowing true, since no
// balloon-gone notice ever comes.
TEST_F(BalloonFixture, aBalloonForAnIconNotInTheTrayWaitsTheFullTime) {
    tray->setInTray(false);
    shell.clearCalls();
    tray->ShowBalloon("text", "title", 5, true);
    EXPECT_EQ(loop.now(), 5000ms);
    ASSERT_EQ(shell.calls().size(), 2u);
    EXPECT_EQ(shell.calls()[0].op, Op::ShowBalloon);
    EXPECT_FALSE(shell.calls()[0].result);
    EXPECT_EQ(shell.calls()[1].op, Op::HideBalloon);
    EXPECT_FALSE(shell.calls()[1].result);
    EXPECT_EQ(tray->balloonCount(), 1);
    EXPECT_TRUE(tray->balloonShowing());
}

// The timer in milliseconds must fit a signed 32-bit value, at most 2147483647. 2147484 s gives
// 2147484000 ms, which is too large, so overflow_error is thrown before any call and the count
// stays 0. 2147483 s gives 2147483000 ms, which fits.
TEST_F(BalloonFixture, aShowTimerPastThirtyTwoBitMillisecondsFailsBeforeAnythingIsSent) {
    EXPECT_THROW(tray->ShowBalloon("text", "title", 2147484, true), std::overflow_error);
    EXPECT_TRUE(shell.calls().empty());
    EXPECT_EQ(tray->balloonCount(), 0);

    // A 1 s lifetime ends what would otherwise be a very long wait.
    shell.setBalloonLifetime(1s);
    EXPECT_NO_THROW(tray->ShowBalloon("text", "title", 2147483, true));
    EXPECT_EQ(shell.calls().front().timeoutMs, 2147483000u);
}

// The double-click handler destroys the control mid-wait. ShowBalloon must return before the 5 s
// mark without touching it, and the destruction hides the icon.
TEST_F(BalloonFixture, aControlDestroyedDuringItsWaitIsLeftAlone) {
    shell.setBalloonLifetime(30s);
    tray->MouseDblClick = [this](std::int16_t, std::int32_t) { tray.reset(); };
    loop.schedule(1s, [&] { shell.activate({MouseAction::DoubleClick, Button::Left}); });
    tray->ShowBalloon("text", "title", 5, true);
    EXPECT_EQ(tray, nullptr);
    EXPECT_FALSE(shell.isShown());
    EXPECT_LT(loop.now(), 5000ms);
}

}  // namespace
