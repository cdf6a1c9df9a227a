/*
 * Builds the Options dialog from frmOptions.ui at a fixed size, wires OK to accept and Cancel to
 * reject, and wraps the four number boxes in adapters; controls() hands them out with the dialog
 * itself as the DialogControl, whose ShowModal runs exec.
 */
#include "ui/qt/OptionsDialog.h"

#include <QPushButton>

#include "ui_frmOptions.h"

namespace sonivell {

OptionsDialog::OptionsDialog(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::frmOptions>()) {
    ui_->setupUi(this);
    setFixedSize(size());
    connect(ui_->cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The adapters are made after setupUi because each binds a spin box that setupUi creates;
    // declared after ui_, they are destroyed before it.
    spnSilenceTimeout_ = std::make_unique<qt::NumberAdapter>(*ui_->spnSilenceTimeout);
    spnMinimumSound_ = std::make_unique<qt::NumberAdapter>(*ui_->spnMinimumSound);
    spnMaximumLength_ = std::make_unique<qt::NumberAdapter>(*ui_->spnMaximumLength);
    spnKeepFree_ = std::make_unique<qt::NumberAdapter>(*ui_->spnKeepFree);
}

OptionsDialog::~OptionsDialog() = default;

OptionsControls OptionsDialog::controls() {
    return OptionsControls{static_cast<form::DialogControl&>(*this), *spnSilenceTimeout_, *spnMinimumSound_,
                           *spnMaximumLength_, *spnKeepFree_};
}

}  // namespace sonivell
