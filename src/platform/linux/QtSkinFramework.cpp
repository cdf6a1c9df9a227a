#include "platform/linux/QtSkinFramework.h"

#include <QApplication>
#include <QFile>
#include <QWidget>
#include <stdexcept>

namespace sonivell::platform::linux_ {

void QtSkinFramework::LoadSkin(const std::string& path, const std::string&) {
    QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("Could not read the skin file " + path);
    styleSheet_ = QString::fromUtf8(file.readAll());
}

void QtSkinFramework::ApplyWindow(Hwnd window) {
    QWidget* widget = QWidget::find(static_cast<WId>(window));
    if (!widget) throw std::runtime_error("Invalid window handle");
    if (options_ & 1) widget->setStyleSheet(styleSheet_);
    if (autoApplyNewWindows_) qApp->setStyleSheet(styleSheet_);
}

}  // namespace sonivell::platform::linux_
