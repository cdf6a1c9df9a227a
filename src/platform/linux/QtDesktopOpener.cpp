#include "platform/linux/QtDesktopOpener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace sonivell::platform::linux_ {

namespace {

bool open(const std::string& path, bool folder) {
    const QFileInfo info(QString::fromStdString(path));
    // A vanished file would otherwise reach the handler and fail in a
    // window of its own.
    if (!info.exists() || info.isDir() != folder) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

}  // namespace

bool QtDesktopOpener::openFile(const std::string& path) { return open(path, false); }

bool QtDesktopOpener::openFolder(const std::string& path) { return open(path, true); }

}  // namespace sonivell::platform::linux_
