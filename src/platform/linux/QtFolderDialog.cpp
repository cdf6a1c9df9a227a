#include "platform/linux/QtFolderDialog.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

namespace sonivell::platform::linux_ {

std::string QtFolderDialog::browseForFolder(Hwnd owner, const std::string& title, const std::string& initialFolder) {
    QWidget* parent = owner != 0 ? QWidget::find(static_cast<WId>(owner)) : nullptr;
    QFileDialog dialog(parent, QString::fromUtf8(title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setWindowModality(Qt::ApplicationModal);
    // Open at the initial folder when there is one; otherwise the dialog's
    // own default.
    if (!initialFolder.empty()) {
        const QString initial = QFile::decodeName(QByteArray::fromStdString(initialFolder));
        if (QFileInfo(initial).isDir()) dialog.setDirectory(initial);
    }
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    // Only a folder of the file system is an answer.
    if (chosen.isEmpty() || !QFileInfo(chosen.first()).isDir()) return {};
    return QFile::encodeName(chosen.first()).toStdString();
}

}  // namespace sonivell::platform::linux_
