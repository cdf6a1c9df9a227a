#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <functional>

#include "support/DesktopTestSupport.h"
#include "desktop/SkinAndTitle.h"
#include "desktop/cSysTray.h"
#include "platform/linux/QtEventLoop.h"
#include "platform/linux/QtFolderDialog.h"
#include "platform/linux/QtMessageWindows.h"
#include "platform/linux/QtNotifyIcons.h"
#include "platform/linux/QtSkinFramework.h"
#include "platform/linux/QtSkinnableWindow.h"
#include "platform/sim/SimFileSystem.h"
#include "support/QtGuiTestApp.h"

using namespace std::chrono_literals;
using namespace sonivell;
using namespace sonivell::platform;
using namespace sonivell::platform::linux_;
using sonivell::desktop_testing::TempFolder;
using sonivell::desktop_testing::writeFile;

namespace {

struct QtFixture : testing::Test {
    static void SetUpTestSuite() { sonivell::test::ensureGuiApplication(); }
    QtEventLoop loop;
};

// --- The notification area ---------------------------------------------------

// Records what reaches a window.
struct Recorder : WindowProcedure {
    std::vector<std::pair<UInt, LParam>> received;  // (message, lParam) of the tray's messages
    LResult handle(Hwnd, UInt msg, WParam wParam, LParam lParam) override {
        if (msg == kTrayCallbackMessage) {
            EXPECT_EQ(wParam, 0u);
            received.emplace_back(msg, lParam);
        }
        return 0;
    }
};

struct NotifyFixture : QtFixture {
    QtMessageWindows windows;
    QtNotifyIcons shell{windows};
    Hwnd window = windows.createWindow("tray", "");
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

    NotifyFixture() { windows.setWindowProc(window, recorder); }

    NotifyIconData record(UInt flags) const {
        NotifyIconData data;
        data.cbSize = kNotifyIconDataSize;
        data.hWnd = window;
        data.uFlags = flags;
        data.uCallbackMessage = kTrayCallbackMessage;
        return data;
    }
    std::vector<LParam> receivedWithin(std::chrono::milliseconds span, std::size_t count) {
        loop.waitFor(span, [&] { return recorder->received.size() >= count; });
        std::vector<LParam> messages;
        for (const auto& [msg, lParam] : recorder->received) messages.push_back(lParam);
        recorder->received.clear();
        return messages;
    }
};

TEST_F(NotifyFixture, anAddedIconShowsTheProgramIconAndItsTip) {
    NotifyIconData data = record(NIF_MESSAGE | NIF_TIP | NIF_ICON);
    data.hIcon = shell.programIcon().handle;
    setTextField(data.szTip, "Sonivell");
    ASSERT_TRUE(shell.shellNotifyIcon(NIM_ADD, data));
    EXPECT_FALSE(shell.shellNotifyIcon(NIM_ADD, data));  // once per window and identifier
    QSystemTrayIcon* tray = shell.trayIcon(window, 0);
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->toolTip(), "Sonivell");
    EXPECT_FALSE(tray->icon().pixmap(QSize(22, 22)).isNull());  // the compiled-in picture

    // A tip cut inside a character loses that character, not its sense.
    NotifyIconData tip = record(NIF_TIP);
    setTextField(tip.szTip, std::string(127, 'x') + "é");
    ASSERT_TRUE(shell.shellNotifyIcon(NIM_MODIFY, tip));
    EXPECT_EQ(tray->toolTip(), QString(127, 'x'));

    EXPECT_TRUE(shell.shellNotifyIcon(NIM_DELETE, record(0)));
    EXPECT_EQ(shell.trayIcon(window, 0), nullptr);
    EXPECT_FALSE(shell.shellNotifyIcon(NIM_DELETE, record(0)));
    EXPECT_FALSE(shell.shellNotifyIcon(NIM_MODIFY, tip));
}

TEST_F(NotifyFixture, anIconWithoutAPictureStillShowsOne) {
    ASSERT_TRUE(shell.shellNotifyIcon(NIM_ADD, record(NIF_MESSAGE)));
    EXPECT_FALSE(shell.trayIcon(window, 0)->icon().isNull());
}

TEST_F(NotifyFixture, activationsArriveAsMouseMessages) {
    ASSERT_TRUE(shell.shellNotifyIcon(NIM_ADD, record(NIF_MESSAGE)));
    QSystemTrayIcon* tray = shell.trayIcon(window, 0);
    struct Case {
        QSystemTrayIcon::ActivationReason reason;
        std::vector<LParam> messages;
    };
    const Case cases[] = {
        {QSystemTrayIcon::Trigger, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {QSystemTrayIcon::DoubleClick, {WM_LBUTTONDBLCLK}},
        {QSystemTrayIcon::Context, {WM_RBUTTONDOWN, WM_RBUTTONUP}},
        {QSystemTrayIcon::MiddleClick, {WM_MBUTTONDOWN, WM_MBUTTONUP}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        emit tray->activated(c.reason);
        EXPECT_EQ(receivedWithin(2s, c.messages.size()), c.messages);
    }
}

TEST_F(NotifyFixture, aBalloonEndsByClickTimeoutOrTakeDown) {
    ASSERT_TRUE(shell.shellNotifyIcon(NIM_ADD, record(NIF_MESSAGE)));
    QSystemTrayIcon* tray = shell.trayIcon(window, 0);
    auto balloon = [&](UInt timeoutMs) {
        NotifyIconData data = record(NIF_INFO);
        setTextField(data.szInfoTitle, "Sonivell");
        setTextField(data.szInfo, "has been minimized to the system tray.");
        data.uTimeout = timeoutMs;
        ASSERT_TRUE(shell.shellNotifyIcon(NIM_MODIFY, data));
    };
    NotifyIconData takeDown = record(NIF_INFO);
    setTextField(takeDown.szInfoTitle, "");
    setTextField(takeDown.szInfo, "");

    balloon(30000);
    emit tray->messageClicked();
    EXPECT_EQ(receivedWithin(2s, 1), (std::vector<LParam>{NIN_BALLOONUSERCLICK}));

    balloon(50);
    EXPECT_EQ(receivedWithin(2s, 1), (std::vector<LParam>{NIN_BALLOONTIMEOUT}));

    balloon(30000);
    ASSERT_TRUE(shell.shellNotifyIcon(NIM_MODIFY, takeDown));
    EXPECT_EQ(receivedWithin(2s, 1), (std::vector<LParam>{NIN_BALLOONHIDE}));

    // Nothing is up: taking down and clicking report nothing.
    ASSERT_TRUE(shell.shellNotifyIcon(NIM_MODIFY, takeDown));
    emit tray->messageClicked();
    EXPECT_TRUE(receivedWithin(100ms, 1).empty());

    balloon(30000);
    ASSERT_TRUE(shell.shellNotifyIcon(NIM_DELETE, record(0)));
    EXPECT_EQ(receivedWithin(2s, 1), (std::vector<LParam>{NIN_BALLOONHIDE}));
}

TEST_F(NotifyFixture, theTrayControlRunsOverTheRealServices) {
    auto control = std::make_unique<cSysTray>(shell, windows, loop);
    std::vector<std::string> events;
    control->MouseDblClick = [&](std::int16_t button, std::int32_t id) {
        events.push_back("MouseDblClick " + std::to_string(button) + " " + std::to_string(id));
    };
    control->MouseDown = [&](std::int16_t button, std::int32_t) { events.push_back("MouseDown " + std::to_string(button)); };
    control->MouseUp = [&](std::int16_t button, std::int32_t) { events.push_back("MouseUp " + std::to_string(button)); };
    control->setTrayIcon(shell.programIcon());
    control->setTrayTip("Sonivell");
    control->setInTray(true);
    QSystemTrayIcon* tray = shell.trayIcon(control->hWnd(), 0);
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->toolTip(), "Sonivell");

    emit tray->activated(QSystemTrayIcon::MiddleClick);
    emit tray->activated(QSystemTrayIcon::DoubleClick);
    loop.waitFor(2s, [&] { return !events.empty(); });
    EXPECT_EQ(events, (std::vector<std::string>{"MouseDblClick 1 0"}));  // the middle click raised nothing
    emit tray->activated(QSystemTrayIcon::Context);
    loop.waitFor(2s, [&] { return events.size() >= 3; });
    EXPECT_EQ(events, (std::vector<std::string>{"MouseDblClick 1 0", "MouseDown 2", "MouseUp 2"}));

    // A click on the balloon ends the wait at once.
    QTimer::singleShot(100, tray, [tray] { emit tray->messageClicked(); });
    const auto start = loop.now();
    control->ShowBalloon("has been minimized to the system tray.", "Sonivell", 5, true);
    EXPECT_LT(loop.now() - start, 3000ms);
    EXPECT_FALSE(control->balloonShowing());

    const Hwnd hWnd = control->hWnd();
    control.reset();
    EXPECT_EQ(shell.trayIcon(hWnd, 0), nullptr);
    EXPECT_FALSE(windows.isWindow(hWnd));
}

TEST_F(NotifyFixture, theBalloonWaitSleepsInsteadOfSpinning) {
    cSysTray control(shell, windows, loop);
    control.setInTray(true);
    const std::clock_t cpuBefore = std::clock();
    const auto start = loop.now();
    control.ShowBalloon("text", "title", 1, false);
    const double cpuSeconds = double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    EXPECT_GE(loop.now() - start, 900ms);
    EXPECT_LT(cpuSeconds, 0.5);  // a spinning wait would burn the whole second
}

// --- The folder dialog -------------------------------------------------------

struct FolderDialogFixture : QtFixture {
    TempFolder temp;
    QtFolderDialog dialog;

    // Runs the dialog and acts on it as a user would once it is open.
    std::string browse(Hwnd owner, const std::string& initial, std::function<void(QFileDialog*)> act) {
        QString title;
        QTimer::singleShot(0, [&] {
            auto* open = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(open, nullptr);
            title = open->windowTitle();
            act(open);
        });
        std::string chosen = dialog.browseForFolder(owner, "Please select folder:", initial);
        EXPECT_EQ(title, "Please select folder:");
        return chosen;
    }
};

TEST_F(FolderDialogFixture, opensAtTheInitialFolderAndReturnsTheChosenOne) {
    const std::string start = temp / "Aufnahmen für später";
    const std::string target = temp / ("My Recordings " + std::string(200, 'r'));
    std::filesystem::create_directories(start);
    std::filesystem::create_directories(target);
    QString opened;
    const std::string chosen = browse(0, start, [&](QFileDialog* open) {
        opened = open->directory().absolutePath();
        open->setDirectory(QString::fromStdString(target));
        QMetaObject::invokeMethod(open, &QDialog::accept);
    });
    EXPECT_EQ(opened.toStdString(), start);
    EXPECT_EQ(chosen, target);
}

TEST_F(FolderDialogFixture, cancellingReturnsNothing) {
    EXPECT_EQ(browse(0, temp.path(), [](QFileDialog* open) { open->reject(); }), "");
}

TEST_F(FolderDialogFixture, aMissingInitialFolderLeavesTheDefaultAndTheOwnerIsTheWindow) {
    QWidget owner;
    owner.show();
    QWidget* parent = nullptr;
    QString opened;
    browse(static_cast<Hwnd>(owner.winId()), temp / "gone", [&](QFileDialog* open) {
        parent = open->parentWidget();
        opened = open->directory().absolutePath();
        open->reject();
    });
    EXPECT_EQ(parent, &owner);
    EXPECT_NE(opened.toStdString(), temp / "gone");
}

// --- The skin ------------------------------------------------------------------

TEST_F(QtFixture, aSkinFileBesideTheProgramRestylesTheWindow) {
    TempFolder program;
    std::filesystem::create_directories(program / "x");
    const std::string sheet = "QLabel { color: rgb(10, 20, 30); }";
    writeFile(program / "x/o.cjs", sheet);
    sonivell::platform::sim::SimFileSystem files(program.path());

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel("Threshold", &window);
    auto* button = new QPushButton("Start Monitoring", &window);
    auto* frame = new QGroupBox("Save Results To This Folder", &window);
    auto* check = new QCheckBox("Start with the system", &window);
    auto* option = new QRadioButton("Line", &window);
    for (QWidget* w : std::initializer_list<QWidget*>{label, button, frame, check, option}) layout->addWidget(w);
    window.show();

    QtSkinnableWindow skinnable(&window);
    QtSkinFramework skin;
    Main::ApplySkin(skinnable, skin, files);

    EXPECT_EQ(window.styleSheet().toStdString(), sheet);
    EXPECT_EQ(qApp->styleSheet().toStdString(), sheet);  // windows opened later too
    const QColor face = window.palette().color(QPalette::Button);
    for (QWidget* w : std::initializer_list<QWidget*>{&window, label, frame, check, option}) {
        EXPECT_TRUE(w->autoFillBackground());
        EXPECT_EQ(w->palette().color(QPalette::Window), face);
    }
    EXPECT_FALSE(button->autoFillBackground());
    qApp->setStyleSheet(QString());
}

TEST_F(QtFixture, theSkinComponentFailsLoudly) {
    QtSkinFramework skin;
    EXPECT_THROW(skin.LoadSkin("/nonexistent/x/o.cjs", ""), std::runtime_error);
    EXPECT_THROW(skin.ApplyWindow(0xDEAD), std::runtime_error);
}

}  // namespace
