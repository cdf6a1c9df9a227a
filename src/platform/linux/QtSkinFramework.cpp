/*
 * Loads a Qt style sheet from a regular file as the skin and applies it to windows found by their
 * native id. LoadSkin stores the sheet in styleSheet_ only after every check passes, and throws
 * runtime_error otherwise. ApplyWindow uses whatever was stored last.
 */
#include "platform/linux/QtSkinFramework.h"

#include <QApplication>
#include <QFile>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace sonivell::platform::linux_ {

namespace {
// Far more than any style sheet; a larger file is no skin.
constexpr qint64 kMaxSkinSize = 1 << 20;
}  // namespace

void QtSkinFramework::LoadSkin(const std::string& path, const std::string&) {
    // Opened without waiting: a FIFO or device in its place is refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("Could not read the skin file " + path);
    }
    QFile file;
    // On success QFile owns fd and closes it, including on the throw below.
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw std::runtime_error("Could not read the skin file " + path);
    }
    // Reading one byte past 1 MiB (1048576 bytes) tells a file of exactly that size from a larger
    // one.
    const QByteArray sheet = file.read(kMaxSkinSize + 1);
    if (sheet.size() > kMaxSkinSize)
        throw std::runtime_error("The skin file " + path + " is larger than 1 MiB; it is no skin");
    styleSheet_ = QString::fromUtf8(sheet);
}

void QtSkinFramework::ApplyWindow(Hwnd window) {
    QWidget* widget = QWidget::find(static_cast<WId>(window));
    if (!widget) throw std::runtime_error("Invalid window handle");
    if (options_ & 1) widget->setStyleSheet(styleSheet_);
    if (autoApplyNewWindows_) qApp->setStyleSheet(styleSheet_);
}

}  // namespace sonivell::platform::linux_
