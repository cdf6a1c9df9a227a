#include "platform/linux/QtMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

namespace sonivell::platform::linux_ {

void QtMessageBoxes::show(const std::string& text, const std::string& caption, MessageIcon icon) {
    // Qt breaks lines at "\n" only: a carriage return before it would show as
    // a stray character, and the report's blank line would be lost.
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                    QString::fromStdString(caption), shown, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

}  // namespace sonivell::platform::linux_
