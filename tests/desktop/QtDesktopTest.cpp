/*
 * Runs the desktop parts on real Qt: the tray control over a QSystemTrayIcon, the folder dialog
 * and the skin loader. Every fixture makes sure a GUI application exists before any widget, and
 * waits through the Qt-backed event loop. Tray tests raise the icon's signals by hand and record
 * the control's mouse events. Dialog tests act on the modal dialog from a zero-delay timer, since
 * browseForFolder returns only when the dialog closes. Skin tests read back the style sheets and
 * palettes that result.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "support/DesktopTestSupport.h"
#include "desktop/SkinAndTitle.h"
#include "desktop/cSysTray.h"
#include "platform/linux/QtEventLoop.h"
#include "platform/linux/QtFolderDialog.h"
#include "platform/linux/QtSkinFramework.h"
#include "platform/linux/QtSkinnableWindow.h"
#include "platform/linux/QtTrayIcon.h"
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

// --- The tray control over the real tray icon ------------------------------

struct TrayControlFixture : QtFixture {
    QtTrayIcon shell;
};

TEST_F(TrayControlFixture, theTrayControlRunsOverTheRealServices) {
    // Held by pointer so it can be destroyed mid-test, to check it takes the tray icon away.
    auto control = std::make_unique<cSysTray>(shell, loop);
    std::vector<std::string> events;
    control->MouseDblClick = [&](std::int16_t button, std::int32_t id) {
        events.push_back("MouseDblClick " + std::to_string(button) + " " + std::to_string(id));
    };
    control->MouseDown = [&](std::int16_t button, std::int32_t) { events.push_back("MouseDown " + std::to_string(button)); };
    control->MouseUp = [&](std::int16_t button, std::int32_t) { events.push_back("MouseUp " + std::to_string(button)); };
    control->setTrayIcon(shell.programIcon());
    control->setTrayTip("Sonivell");
    control->setInTray(true);
    QSystemTrayIcon* tray = shell.systemTrayIcon();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->toolTip(), "Sonivell");

    // Activations arrive through the loop, hence the waits; a double click gives button 1, a
    // context click a down and an up of button 2.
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
    // Under 3 s shows the click cut the wait short.
    EXPECT_LT(loop.now() - start, 3000ms);
    EXPECT_FALSE(control->balloonShowing());

    control.reset();
    EXPECT_EQ(shell.systemTrayIcon(), nullptr);
    EXPECT_FALSE(tray->isVisible());
}

// The blue "T" for every activity; listening and recording add their dots.
TEST_F(TrayControlFixture, eachActivityHasAPictureOfItsOwn) {
    using Activity = platform::TrayIcon::Activity;
    EXPECT_EQ(shell.activityIcon(Activity::Idle), shell.programIcon());
    const platform::Picture listening = shell.activityIcon(Activity::Listening);
    const platform::Picture recording = shell.activityIcon(Activity::Recording);
    EXPECT_EQ(listening.type, platform::PictureType::Icon);
    EXPECT_NE(listening.handle, shell.programIcon().handle);
    EXPECT_NE(recording.handle, listening.handle);
    EXPECT_EQ(shell.activityIcon(Activity::Recording), recording);  // made once
    cSysTray control(shell, loop);
    control.setInTray(true);
    struct Case {
        platform::Picture picture;
        bool reddish;  // the dot's middle
        bool greenish; // the listening ring
    };
    for (const Case& c : {Case{shell.programIcon(), false, false}, Case{listening, false, true}, Case{recording, true, false}}) {
        control.setTrayIcon(c.picture);
        // Rendered at 32 × 32 so the sampled positions match the icon's layout.
        const QImage image = shell.systemTrayIcon()->icon().pixmap(QSize(32, 32)).toImage();
        ASSERT_FALSE(image.isNull());
        // The "T" stays: its bar's blue at the top left.
        const QColor bar = image.pixelColor(6, 6);
        // Blue above red by more than 60 shows the letter's bar survives each overlay.
        EXPECT_GT(bar.blue(), bar.red() + 60);
        // Where the dot goes (lower right, about 23,23): its ring and its middle.
        const QColor ring = image.pixelColor(23, 18);
        const QColor middle = image.pixelColor(23, 23);
        // Only the recording picture has a red middle and only the listening picture a green ring;
        // the plain icon has neither.
        EXPECT_EQ(middle.red() > 180 && middle.green() < 100, c.reddish);
        EXPECT_EQ(ring.green() > 120 && ring.red() < 100 && ring.blue() < 120, c.greenish);
    }
}

TEST_F(TrayControlFixture, theBalloonWaitSleepsInsteadOfSpinning) {
    cSysTray control(shell, loop);
    control.setInTray(true);
    // std::clock counts process CPU time, so busy-waiting through the one-second wait would show
    // here while sleeping does not.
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
        // Zero delay runs this once the dialog's modal loop is processing events, when the dialog
        // is already open.
        QTimer::singleShot(0, [&] {
            auto* open = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // An ASSERT here leaves only this lambda; the title left empty then fails the check
            // below.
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
    // A non-ASCII name and a very long one check that paths survive conversion both ways.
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
    // The owner's native window id goes in as the handle, and the dialog must map it back to that
    // widget as its parent.
    browse(static_cast<Hwnd>(owner.winId()), temp / "gone", [&](QFileDialog* open) {
        parent = open->parentWidget();
        opened = open->directory().absolutePath();
        open->reject();
    });
    EXPECT_EQ(parent, &owner);
    // A missing initial folder is not used as the starting directory.
    EXPECT_NE(opened.toStdString(), temp / "gone");
}

// --- The skin ------------------------------------------------------------------

TEST_F(QtFixture, aSkinFileBesideTheProgramRestylesTheWindow) {
    TempFolder program;
    std::filesystem::create_directories(program / "x");
    const std::string sheet = "QLabel { color: rgb(10, 20, 30); }";
    // The skin sits at x/o.cjs under the program folder that SimFileSystem is rooted at.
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
    // ApplySkin finds the file through the simulated file system and styles the window through the
    // Qt wrappers.
    QtSkinFramework skin;
    Main::ApplySkin(skinnable, skin, files);

    EXPECT_EQ(window.styleSheet().toStdString(), sheet);
    EXPECT_EQ(qApp->styleSheet().toStdString(), sheet);  // windows opened later too
    const QColor face = window.palette().color(QPalette::Button);
    // Every widget but the push button fills its background with the window's button colour.
    for (QWidget* w : std::initializer_list<QWidget*>{&window, label, frame, check, option}) {
        EXPECT_TRUE(w->autoFillBackground());
        EXPECT_EQ(w->palette().color(QPalette::Window), face);
    }
    EXPECT_FALSE(button->autoFillBackground());
    // Clears the application style sheet so later tests start unstyled.
    qApp->setStyleSheet(QString());
}

TEST_F(QtFixture, theSkinComponentFailsLoudly) {
    QtSkinFramework skin;
    TempFolder program;
    // One byte over 1 MiB.
    writeFile(program / "huge.cjs", std::string((1 << 20) + 1, ' '));
    ASSERT_EQ(::mkfifo((program / "fifo.cjs").c_str(), 0600), 0);
    ::alarm(60);  // an open that waits fails the test instead of hanging it
    // A missing path, an endless device, a FIFO with no writer, an oversized file and a directory
    // must each throw.
    for (const std::string& path : std::vector<std::string>{"/nonexistent/x/o.cjs", "/dev/zero", program / "fifo.cjs",
                                                            program / "huge.cjs", program.path()}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(skin.LoadSkin(path, ""), std::runtime_error);
    }
    ::alarm(0);
    // The failed loads leave no style sheet behind, and ApplyWindow on the given handle throws as
    // well.
    EXPECT_TRUE(skin.styleSheet().isEmpty());
    EXPECT_THROW(skin.ApplyWindow(0xDEAD), std::runtime_error);
}

}  // namespace
