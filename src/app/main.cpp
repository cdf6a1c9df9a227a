#include <QApplication>
#include <QIcon>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/HeadlessMain.h"
#include "app/SignalNotifier.h"
#include "app/SplitCommand.h"
#include "common/AppTitle.h"
#include "platform/linux/AlsaMixer.h"
#include "platform/linux/AlsaWaveIn.h"
#include "platform/linux/LocalSocketShowRequests.h"
#include "platform/linux/QtDesktopOpener.h"
#include "platform/linux/LockFileInstanceLock.h"
#include "platform/linux/PosixFileSystem.h"
#include "platform/linux/PosixFiles.h"
#include "platform/linux/QtEventLoop.h"
#include "platform/linux/QtFolderDialog.h"
#include "platform/linux/QtFormatChooser.h"
#include "platform/linux/QtMessageBoxes.h"
#include "platform/linux/QtMessageWindows.h"
#include "platform/linux/QtSkinFramework.h"
#include "platform/linux/QtSkinnableWindow.h"
#include "platform/linux/QtTrayIcon.h"
#include "platform/linux/SoxrConversionStreams.h"
#include "platform/linux/SyslogEventLog.h"
#include "platform/linux/XdgAutostart.h"
#include "platform/linux/XdgUserFolders.h"
#include "platform/FileSettingsStore.h"
#include "ui/qt/Form1Window.h"

using namespace sonivell;
namespace linux_ = sonivell::platform::linux_;

namespace {

// A later start asks the running instance to show its window; one without a
// window (--headless) cannot, and the user is told so.
class ShowRequestsOrNotice final : public platform::ShowRequests {
public:
    explicit ShowRequestsOrNotice(platform::ShowRequests& inner) : inner_(inner) {}
    bool listen(std::function<void()> onRequest) override { return inner_.listen(std::move(onRequest)); }
    bool requestShow() override {
        if (inner_.requestShow()) return true;
        std::fprintf(stderr, "sonivell: already running for this user without a window (--headless); "
                             "stop that one to open the window\n");
        return false;
    }

private:
    platform::ShowRequests& inner_;
};

int RunWindow(int argc, char* argv[]);

}  // namespace

int main(int argc, char* argv[]) {
    // The mode is decided before any application object: --version, --help
    // and --split work where no display is (a package check, a server).
    const CommandLine line = ParseCommandLine(std::vector<std::string>(argv, argv + argc));
    switch (line.mode) {
        case CommandLine::Mode::Error:
            std::fprintf(stderr, "sonivell: %s\nTry \"sonivell --help\".\n", line.text.c_str());
            return 2;
        case CommandLine::Mode::Help: std::printf("%s", line.text.c_str()); return 0;
        case CommandLine::Mode::Version: std::printf("sonivell %s\n", SONIVELL_VERSION); return 0;
        case CommandLine::Mode::Split: {
            QCoreApplication app(argc, argv);
            return RunSplit(line);
        }
        case CommandLine::Mode::Headless: return RunHeadless(argc, argv);
        case CommandLine::Mode::Window: break;
    }
    return RunWindow(argc, argv);
}

namespace {

int RunWindow(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Sonivell");
    QApplication::setOrganizationName("Tarnwheel");
    // The launcher and icon the desktop knows the window by.
    QGuiApplication::setDesktopFileName("sonivell");
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/sonivell.svg")));
    // A window hidden in the tray is no reason to end when a message box
    // closes: the program ends through its own close request only.
    QApplication::setQuitOnLastWindowClosed(false);

    // The real platform.
    linux_::QtEventLoop loop;
    linux_::QtMessageWindows windows;
    linux_::QtMessageBoxes boxes;
    linux_::SyslogEventLog log;
    linux_::PosixFileSystem fileSystem;
    linux_::AlsaWaveIn waveIn(windows);
    linux_::AlsaMixer mixer;
    linux_::PosixFiles files;
    linux_::SoxrConversionStreams streams;
    linux_::QtFormatChooser formatChooser(streams);
    linux_::QtFolderDialog folderDialog;
    linux_::XdgUserFolders specialFolders;
    platform::FileSettingsStore settings(platform::FileSettingsStore::defaultConfigRoot(), &log);
    AppTitle appTitle;
    linux_::LockFileInstanceLock instanceLock;
    linux_::QtTrayIcon trayIcon;
    linux_::XdgAutostart autostart;
    linux_::QtSkinFramework skinFramework;
    linux_::LocalSocketShowRequests localShowRequests;
    ShowRequestsOrNotice showRequests(localShowRequests);
    linux_::QtDesktopOpener opener;

    Form1Window window(
        Form1Services{loop, loop, loop, boxes, log, fileSystem, settings, appTitle,
                      CaptureServices{waveIn, windows, loop, boxes, log, &mixer}, files, streams, formatChooser,
                      folderDialog, specialFolders, instanceLock, trayIcon, autostart, skinFramework,
                      [] { QCoreApplication::exit(0); }, &showRequests, &opener},
        [](QWidget& w) { return std::make_unique<linux_::QtSkinnableWindow>(&w); });
    Form1& form = window.form();

    // A close request from outside (kill, Ctrl-C, the session ending) runs
    // the same orderly close as the close box, so an open recording is
    // always completed; then every event loop ends, an open message box's
    // included.
    const auto closeFromOutside = [&form] {
        form.Form_QueryUnload();
        form.Form_Unload();
    };
    SignalNotifier signalNotifier({SIGTERM, SIGINT, SIGHUP}, [&](int) { closeFromOutside(); });
    // commitDataRequest is not an end: the session manager also sends it when
    // it only saves the session (a checkpoint), and the program runs on. When
    // the session really ends it quits the application, and aboutToQuit
    // runs the orderly close.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&form] { form.Form_QueryUnload(); });

    form.Form_Load();
    // Another instance runs, or a close request came while start-up showed
    // a message.
    if (form.endedAtStart() || form.unloaded()) return 0;
    // Shown, or straight into the tray with its notice (which waits on the
    // event loop, so a close request may come meanwhile).
    form.ShowAfterLoad();
    if (form.unloaded()) return 0;
    return QApplication::exec();
}

}  // namespace
