#include "platform/linux/QtMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

namespace sonivell::platform::linux_ {

void QtMessageBoxes::show(const std::string& text, const std::string& caption, MessageIcon icon) {
    QMessageBox box(icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                    QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

}  // namespace sonivell::platform::linux_
