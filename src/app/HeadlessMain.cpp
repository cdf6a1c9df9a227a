#include "app/HeadlessMain.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

#include "app/Headless.h"
#include "app/HeadlessLog.h"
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

    HeadlessRecorder recorder(HeadlessServices{loop, loop, fileSystem, settings, appTitle, log,
                                               CaptureServices{waveIn, windows, loop, log, log, &mixer}, files, streams,
                                               formatChooser, userFolders, instanceLock});
    // Heard from before start-up on: a stop request during it ends the run
    // as soon as the event loop runs.
    SignalNotifier signalNotifier({SIGTERM, SIGINT, SIGHUP}, [&](int) {
        recorder.close();
        QCoreApplication::exit(0);
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&recorder] { recorder.close(); });
    recorder.setOnStopped([] { QCoreApplication::exit(1); });

    switch (recorder.start()) {
        case HeadlessRecorder::Start::AnotherInstance:
            std::fprintf(stderr, "sonivell: already running for this user; this start ends\n");
            return 0;
        case HeadlessRecorder::Start::Failed:
            recorder.close();
            return 1;
        case HeadlessRecorder::Start::Monitoring: break;
    }
    const int status = QCoreApplication::exec();
    recorder.close();
    return status;
}

}  // namespace sonivell
