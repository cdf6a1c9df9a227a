/*
 * Shows a modal Qt dialog for picking a format from those the conversion service reports, and
 * writes the pick into the caller's FormatChoose. The formats are gathered up front from
 * streams_.convertibleFormats, using either the caller's enumeration format or a built-in source
 * record. A first combo box holds the distinct tag names; a second lists the descriptions under
 * the current tag and is refilled whenever the tag changes. On acceptance the chosen record and
 * its two names are copied out. Bad arguments, cancellation and a too-small buffer each give their
 * own result code.
 */
#include "platform/linux/QtFormatChooser.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <vector>

namespace sonivell::platform::linux_ {

namespace {

// Zero-fills the field and copies at most N - 1 bytes, so the text always ends in a terminator; a
// 40-byte text in a 32-byte field keeps 31 bytes.
template <std::size_t N>
void copyText(std::array<char, N>& target, const std::string& text) {
    target.fill('\0');
    std::memcpy(target.data(), text.data(), std::min(text.size(), N - 1));
}

// Falls back to the active window when owner is 0 or names no widget; that window may itself be
// null.
QWidget* ownerWidget(Hwnd owner) {
    if (owner != 0) {
        if (QWidget* widget = QWidget::find(static_cast<WId>(owner))) return widget;
    }
    return QApplication::activeWindow();
}

}  // namespace

MmResult QtFormatChooser::chooseFormat(FormatChoose& choose) {
    // Arguments are checked before any dialog is built.
    if (choose.cbStruct < kFormatChooseSize || choose.pwfx == nullptr) return MMSYSERR_INVALPARAM;
    if ((choose.fdwEnum & ACM_FORMATENUMF_CONVERT) && choose.pwfxEnum == nullptr) return MMSYSERR_INVALPARAM;

    std::vector<FormatDetails> formats;
    if (choose.fdwEnum & ACM_FORMATENUMF_CONVERT) {
        formats = streams_.convertibleFormats(choose.pwfxEnum, choose.cbwfxEnum);
    } else {
        // Without a source to convert from, offer what 16-bit stereo PCM at
        // the most common rate converts to, which is every PCM format known.
        const std::uint8_t cd[18] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 0, 0};
        formats = streams_.convertibleFormats(cd, sizeof cd);
    }

    QDialog dialog(ownerWidget(choose.hwndOwner));
    dialog.setObjectName("formatChooser");
    dialog.setWindowTitle(QString::fromStdString(choose.title));
    dialog.setModal(true);
    auto* tags = new QComboBox(&dialog);
    tags->setObjectName("formatTag");
    auto* attributes = new QComboBox(&dialog);
    attributes->setObjectName("formatAttributes");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto* layout = new QFormLayout(&dialog);
    layout->addRow(QObject::tr("&Format:"), tags);
    layout->addRow(QObject::tr("&Attributes:"), attributes);
    layout->addRow(buttons);

    // Each tag appears once, in the order of its first format.
    for (const auto& f : formats) {
        const QString tag = QString::fromStdString(f.tagName);
        if (tags->findText(tag) < 0) tags->addItem(tag);
    }
    // The attributes list shows the formats of the chosen tag; each item's
    // data is its index in formats.
    auto fillAttributes = [&formats, tags, attributes] {
        // Clearing leaves no current item, so Ok is disabled until the first added item becomes
        // current.
        attributes->clear();
        const std::string tag = tags->currentText().toStdString();
        for (std::size_t i = 0; i < formats.size(); ++i) {
            if (formats[i].tagName == tag)
                attributes->addItem(QString::fromStdString(formats[i].description), static_cast<qulonglong>(i));
        }
    };
    fillAttributes();
    QObject::connect(tags, &QComboBox::currentIndexChanged, &dialog, fillAttributes);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // With no formats at all Ok stays disabled, so the dialog can only be rejected.
    ok->setEnabled(attributes->count() > 0);
    QObject::connect(attributes, &QComboBox::currentIndexChanged, ok,
                     [ok, attributes] { ok->setEnabled(attributes->currentIndex() >= 0); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    if (dialog.exec() != QDialog::Accepted || attributes->currentIndex() < 0) return ACMERR_CANCELED;
    const FormatDetails& chosen = formats[attributes->currentData().toULongLong()];
    // A record larger than the caller's buffer writes nothing; otherwise only record.size() bytes
    // of pwfx are written.
    if (chosen.record.size() > choose.cbwfx) return ACMERR_NOTPOSSIBLE;
    std::memcpy(choose.pwfx, chosen.record.data(), chosen.record.size());
    copyText(choose.szFormatTag, chosen.tagName);
    copyText(choose.szFormat, chosen.description);
    return MMSYSERR_NOERROR;
}

}  // namespace sonivell::platform::linux_
