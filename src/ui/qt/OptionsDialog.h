#pragma once

#include <QDialog>

#include <memory>

#include "form/Controls.h"
#include "form/OptionsForm.h"
#include "ui/qt/QtControls.h"

namespace Ui {
class frmOptions;
}

namespace sonivell {

// The Options dialog's Qt face: the widgets of frmOptions.ui bound to their
// control interfaces. OptionsForm decides everything; OK accepts, Cancel
// and the close box reject.
class OptionsDialog final : public QDialog, public OptionsFace, private form::DialogControl {
    Q_OBJECT

public:
    explicit OptionsDialog(QWidget* parent = nullptr);
    ~OptionsDialog() override;
    OptionsDialog(const OptionsDialog&) = delete;
    OptionsDialog& operator=(const OptionsDialog&) = delete;

    [[nodiscard]] OptionsControls controls() override;

private:
    bool ShowModal() override { return exec() == QDialog::Accepted; }

    std::unique_ptr<Ui::frmOptions> ui_;
    std::unique_ptr<qt::NumberAdapter> spnSilenceTimeout_;
    std::unique_ptr<qt::NumberAdapter> spnMinimumSound_;
    std::unique_ptr<qt::NumberAdapter> spnMaximumLength_;
    std::unique_ptr<qt::NumberAdapter> spnKeepFree_;
};

}  // namespace sonivell
