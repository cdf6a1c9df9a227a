/*
 * Drives the Qt tray icon service through its QSystemTrayIcon: showing and hiding, tip and
 * picture, the context menu, balloons, and how Qt's activation reasons become mouse actions. The
 * fixture records every activation and balloon end in one vector. receivedWithin runs the event
 * loop until enough notices have arrived or the time is up, then takes them and leaves the vector
 * empty. Signals are emitted by hand, and the tests check that notices come later from the loop
 * rather than from inside the emit, and that none arrive once the icon is hidden.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <variant>
#include <vector>

#include "platform/linux/QtEventLoop.h"
#include "platform/linux/QtTrayIcon.h"
#include "support/QtGuiTestApp.h"

using namespace std::chrono_literals;
using sonivell::platform::TrayIcon;
using sonivell::platform::linux_::QtEventLoop;
using sonivell::platform::linux_::QtTrayIcon;
using Activation = TrayIcon::Activation;
using BalloonEnd = TrayIcon::BalloonEnd;
using MouseAction = TrayIcon::MouseAction;
using Button = TrayIcon::Button;

namespace {

using Notice = std::variant<Activation, BalloonEnd>;

// The real tray icon, with every notice it delivers written down.
struct QtTrayIconTest : testing::Test {
    static void SetUpTestSuite() { sonivell::test::ensureGuiApplication(); }
    QtEventLoop loop;
    QtTrayIcon tray;
    std::vector<Notice> notices;

    TrayIcon::Handlers handlers() {
        // The third handler is left empty, so only activations and balloon ends are recorded.
        return {[this](Activation a) { notices.emplace_back(a); }, [this](BalloonEnd e) { notices.emplace_back(e); }, {}};
    }
    std::vector<Notice> receivedWithin(std::chrono::milliseconds span, std::size_t count) {
        loop.waitFor(span, [&] { return notices.size() >= count; });
        // std::exchange hands back what was collected and resets the vector, so each call sees
        // only new notices.
        return std::exchange(notices, {});
    }
};

TEST_F(QtTrayIconTest, theShownIconHasTheProgramsPictureAndItsTip) {
    ASSERT_TRUE(tray.show("Sonivell", tray.programIcon().handle, handlers()));
    // While the icon is shown, a second show is refused.
    EXPECT_FALSE(tray.show("Sonivell", 0, handlers()));  // once
    QSystemTrayIcon* icon = tray.systemTrayIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->toolTip(), "Sonivell");
    EXPECT_FALSE(icon->icon().pixmap(QSize(22, 22)).isNull());  // the compiled-in picture

    EXPECT_TRUE(tray.setTip("Über 録音"));
    EXPECT_EQ(icon->toolTip(), QString::fromUtf8("Über 録音"));
    // An unregistered picture handle is refused, and the current icon stays.
    EXPECT_FALSE(tray.setPicture(0x4242));  // a picture nobody registered
    EXPECT_FALSE(icon->icon().isNull());

    // After hide, systemTrayIcon is null, and every call that needs a shown icon returns false, a
    // second hide included.
    EXPECT_TRUE(tray.hide());
    EXPECT_EQ(tray.systemTrayIcon(), nullptr);
    EXPECT_FALSE(tray.hide());
    EXPECT_FALSE(tray.setTip("x"));
    EXPECT_FALSE(tray.showBalloon("title", "text", 1000));
    EXPECT_FALSE(tray.hideBalloon());
}

TEST_F(QtTrayIconTest, anIconWithoutAPictureStillShowsOne) {
    ASSERT_TRUE(tray.show("", 0, handlers()));
    EXPECT_FALSE(tray.systemTrayIcon()->icon().isNull());
}

TEST_F(QtTrayIconTest, activationsArriveAsMouseActionsFromTheEventLoop) {
    ASSERT_TRUE(tray.show("", 0, handlers()));
    QSystemTrayIcon* icon = tray.systemTrayIcon();
    struct Case {
        QSystemTrayIcon::ActivationReason reason;
        std::vector<Notice> notices;
    };
    // Trigger gives a left down then up, Context a right one, MiddleClick a middle one, and
    // DoubleClick a single DoubleClick action.
    const Case cases[] = {
        {QSystemTrayIcon::Trigger, {Activation{MouseAction::Down, Button::Left}, Activation{MouseAction::Up, Button::Left}}},
        {QSystemTrayIcon::DoubleClick, {Activation{MouseAction::DoubleClick, Button::Left}}},
        {QSystemTrayIcon::Context, {Activation{MouseAction::Down, Button::Right}, Activation{MouseAction::Up, Button::Right}}},
        {QSystemTrayIcon::MiddleClick,
         {Activation{MouseAction::Down, Button::Middle}, Activation{MouseAction::Up, Button::Middle}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        emit icon->activated(c.reason);
        EXPECT_TRUE(notices.empty());  // not from inside the signal
        // The comparison also catches extra notices delivered by the time the expected count is
        // reached.
        EXPECT_EQ(receivedWithin(2s, c.notices.size()), c.notices);
    }
}

TEST_F(QtTrayIconTest, theMenuIsTheIconsContextMenuAndAChosenEntryIsCalledFromTheEventLoop) {
    std::vector<std::string> chosen;
    tray.setMenu({{"Show", [&] { chosen.emplace_back("Show"); }}, {"Quit", [&] { chosen.emplace_back("Quit"); }}});
    ASSERT_TRUE(tray.show("", 0, handlers()));
    QMenu* menu = tray.systemTrayIcon()->contextMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Show");
    // Entries are indexed from zero, so 2 is past the two entries and returns false.
    EXPECT_TRUE(tray.setMenuText(1, "Leave"));
    EXPECT_EQ(menu->actions()[1]->text(), "Leave");
    EXPECT_FALSE(tray.setMenuText(2, "None"));

    menu->actions()[1]->trigger();
    EXPECT_TRUE(chosen.empty());  // not from inside the menu
    loop.waitFor(2s, [&] { return !chosen.empty(); });
    EXPECT_EQ(chosen, std::vector<std::string>{"Quit"});

    // Hidden, the icon's menu calls nobody; an empty list takes it away.
    chosen.clear();
    // Triggered just before the hide, this entry's call must not arrive afterwards.
    menu->actions()[0]->trigger();
    ASSERT_TRUE(tray.hide());
    loop.waitFor(200ms, [&] { return !chosen.empty(); });
    EXPECT_TRUE(chosen.empty());
    tray.setMenu({});
    ASSERT_TRUE(tray.show("", 0, handlers()));
    EXPECT_EQ(tray.systemTrayIcon()->contextMenu(), nullptr);
}

TEST_F(QtTrayIconTest, aBalloonEndsByClickTimeoutOrTakeDown) {
    ASSERT_TRUE(tray.show("", 0, handlers()));
    QSystemTrayIcon* icon = tray.systemTrayIcon();
    const std::string text = "has been minimized to the system tray.";

    // Three endings in turn, each with its own BalloonEnd: a click, a 50 ms timeout, and
    // hideBalloon.
    ASSERT_TRUE(tray.showBalloon("Sonivell", text, 30000));
    emit icon->messageClicked();
    EXPECT_EQ(receivedWithin(2s, 1), (std::vector<Notice>{BalloonEnd::Clicked}));

    ASSERT_TRUE(tray.showBalloon("Sonivell", text, 50));
    EXPECT_EQ(receivedWithin(2s, 1), (std::vector<Notice>{BalloonEnd::TimedOut}));

    ASSERT_TRUE(tray.showBalloon("Sonivell", text, 30000));
    ASSERT_TRUE(tray.hideBalloon());
    EXPECT_EQ(receivedWithin(2s, 1), (std::vector<Notice>{BalloonEnd::Hidden}));

    // Nothing is up: taking down and clicking report nothing.
    ASSERT_TRUE(tray.hideBalloon());
    emit icon->messageClicked();
    EXPECT_TRUE(receivedWithin(100ms, 1).empty());
}

TEST_F(QtTrayIconTest, nothingReachesTheHandlersOnceTheIconIsHidden) {
    ASSERT_TRUE(tray.show("", 0, handlers()));
    QSystemTrayIcon* icon = tray.systemTrayIcon();
    ASSERT_TRUE(tray.showBalloon("Sonivell", "text", 30000));
    emit icon->activated(QSystemTrayIcon::DoubleClick);  // queued before the hide
    ASSERT_TRUE(tray.hide());
    emit icon->activated(QSystemTrayIcon::DoubleClick);
    emit icon->messageClicked();
    // Neither the activation queued before the hide nor the signals after it may arrive.
    EXPECT_TRUE(receivedWithin(200ms, 1).empty());

    // Shown again, with new handlers: they hear what happens from now on.
    ASSERT_TRUE(tray.show("", 0, handlers()));
    emit icon->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(receivedWithin(2s, 1), (std::vector<Notice>{Activation{MouseAction::DoubleClick, Button::Left}}));
}

}  // namespace
