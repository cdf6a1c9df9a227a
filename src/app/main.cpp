#include <QApplication>
#include <QIcon>

#include <csignal>
#include <cstdio>
#include <string_view>

#include "app/SignalNotifier.h"
#include "common/AppTitle.h"
#include "platform/linux/AlsaMixer.h"
#include "platform/linux/AlsaWaveIn.h"
#include "platform/linux/LocalSocketShowRequests.h"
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
#include "platform/linux/FileSettingsStore.h"
#include "ui/Form1.h"

using namespace sonivell;
namespace linux_ = sonivell::platform::linux_;

int main(int argc, char* argv[]) {
    // Answered before any display, window or instance lock, so it works
    // anywhere (a package check, a headless machine).
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--version") {
            std::printf("sonivell %s\n", SONIVELL_VERSION);
            return 0;
        }
    }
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
    linux_::FileSettingsStore settings(linux_::FileSettingsStore::defaultConfigRoot(), &log);
    AppTitle appTitle;
    linux_::LockFileInstanceLock instanceLock;
    linux_::QtTrayIcon trayIcon;
    linux_::XdgAutostart autostart;
    linux_::QtSkinFramework skinFramework;
    linux_::LocalSocketShowRequests showRequests;

    Form1 form(Form1Services{
        loop, loop, loop, boxes, log, fileSystem, settings, appTitle,
        CaptureServices{waveIn, windows, loop, boxes, log, &mixer}, files, streams, formatChooser, folderDialog,
        specialFolders, instanceLock, trayIcon, autostart, skinFramework,
        [](QWidget& window) { return std::make_unique<linux_::QtSkinnableWindow>(&window); },
        [] { QCoreApplication::exit(0); }, &showRequests});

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
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &form, [&form] { form.Form_QueryUnload(); });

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
