/*
 * Starts the windowless recorder on Linux. It builds a Qt core application and the ALSA, POSIX,
 * XDG and Qt platform objects on the stack, places a HeadlessRecorder over them and stops it on
 * SIGTERM, SIGINT or SIGHUP. Every platform object is declared before the recorder, so each is
 * destroyed after it and outlives the references the recorder holds. RunHeadlessRecorder gets two
 * functions: one that runs Qt's event loop and one that ends it with a status.
 */
#include "app/HeadlessMain.h"

#include <QCoreApplication>

#include <csignal>

#include "app/Headless.h"
#include "app/HeadlessLog.h"
#include "app/HeadlessRun.h"
#include "app/NoFormatChooser.h"
#include "app/SignalNotifier.h"
#include "common/AppTitle.h"
#include "platform/FormatChooser.h"
#include "platform/linux/AlsaMixer.h"
#include "platform/linux/AlsaWaveIn.h"
#include "platform/FileSettingsStore.h"
#include "platform/linux/LockFileInstanceLock.h"
#include "platform/linux/PosixFileSystem.h"
#include "platform/linux/PosixFiles.h"
#include "platform/linux/QtEventLoop.h"
#include "platform/linux/QtMessageWindows.h"
#include "platform/linux/SoxrConversionStreams.h"
#include "platform/linux/XdgUserFolders.h"

namespace sonivell {

namespace {

namespace linux_ = platform::linux_;

}  // namespace

int RunHeadless(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Sonivell");
    // Set before any platform object is built, so Qt lookups that use the application and
    // organization names, such as its standard locations, see them.
    QCoreApplication::setOrganizationName("Tarnwheel");

    linux_::QtEventLoop loop;
    linux_::QtMessageWindows windows;
    HeadlessLog log;
    linux_::PosixFileSystem fileSystem;
    linux_::AlsaWaveIn waveIn(windows);
    linux_::AlsaMixer mixer;
    linux_::PosixFiles files;
    linux_::SoxrConversionStreams streams;
    NoFormatChooser formatChooser;
    linux_::XdgUserFolders userFolders;
    platform::FileSettingsStore settings(platform::FileSettingsStore::defaultConfigRoot(), &log);
    linux_::LockFileInstanceLock instanceLock;
    AppTitle appTitle;

    // The Qt event loop serves as both the clock and the timers.
    HeadlessRecorder recorder(HeadlessServices{loop, loop, fileSystem, settings, appTitle, log,
                                               CaptureServices{waveIn, windows, loop, log, log, &mixer}, files, streams,
                                               formatChooser, userFolders, instanceLock});
    // Heard from before start-up on: a stop request during it ends the run
    // as soon as the event loop runs.
    SignalNotifier signalNotifier({SIGTERM, SIGINT, SIGHUP}, [&](int) {
        // close() runs before the loop exits, so an open recording is completed while every object
        // still exists. The later aboutToQuit call then does nothing.
        recorder.close();
        QCoreApplication::exit(0);
    });
    // Covers ends of the loop that do not come from a signal.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&recorder] { recorder.close(); });
    return RunHeadlessRecorder(recorder, HeadlessLoop{[] { return QCoreApplication::exec(); },
                                                      [](int status) { QCoreApplication::exit(status); }});
}

}  // namespace sonivell
