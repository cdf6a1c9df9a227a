#include <QApplication>
#include <QSessionManager>

#include <csignal>

#include "app/SignalNotifier.h"
#include "common/AppTitle.h"
#include "platform/linux/AlsaMixer.h"
#include "platform/linux/AlsaWaveIn.h"
#include "platform/linux/PosixFileSystem.h"
#include "platform/linux/PosixFiles.h"
#include "platform/linux/QtEventLoop.h"
#include "platform/linux/QtFolderDialog.h"
#include "platform/linux/QtFormatChooser.h"
#include "platform/linux/QtMessageBoxes.h"
#include "platform/linux/QtMessageWindows.h"
#include "platform/linux/SoxrConversionStreams.h"
#include "platform/linux/SyslogEventLog.h"
#include "platform/linux/XdgSpecialFolders.h"
#include "ui/FileSettingsStore.h"
#include "ui/Form1.h"

using namespace sonivell;
namespace linux_ = sonivell::platform::linux_;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Sonivell");
    QApplication::setOrganizationName("Tarnwheel");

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
    linux_::XdgSpecialFolders specialFolders;
    FileSettingsStore settings(FileSettingsStore::defaultConfigRoot(), &log);
    AppTitle appTitle;

    Form1 form(Form1Services{loop, loop, loop, boxes, log, fileSystem, settings, appTitle,
                             CaptureServices{waveIn, windows, loop, boxes, log, &mixer}, files, streams,
                             formatChooser, folderDialog, specialFolders});

    // A close request from outside (kill, Ctrl-C, the session ending) runs
    // the same orderly close as the close box, so an open recording is
    // always completed; then every event loop ends, an open message box's
    // included.
    const auto closeFromOutside = [&form] {
        form.Form_QueryUnload();
        QCoreApplication::exit(0);
    };
    SignalNotifier signalNotifier({SIGTERM, SIGINT, SIGHUP}, [&](int) { closeFromOutside(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form,
                     [&](QSessionManager&) { closeFromOutside(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &form, [&form] { form.Form_QueryUnload(); });

    form.Form_Load();
    // A close request may already have come while start-up showed a message.
    if (form.unloaded()) return 0;
    form.show();
    return QApplication::exec();
}
