#pragma once

#include <QCursor>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "form/Controls.h"
#include "form/Form1.h"
#include "ui/qt/QtControls.h"
#include "ui/qt/WindowPointer.h"

namespace Ui {
class Form1;
}

namespace sonivell {

// Form1's Qt face: the widgets of Form1.ui, each bound to its control
// interface, and the window itself (its WindowControl). Everything the
// window does is decided by Form1 (form()); this forwards the window's
// events to it and shows what it says. The controls, their names, places (15 twips per pixel),
// fonts and tab order are the form file; others find them by object name.
class Form1Window final : public QWidget, public form::WindowControl {
    Q_OBJECT

public:
    // The window as the skin helper sees it (empty: no skin is applied).
    using SkinnableWindowFactory = std::function<std::unique_ptr<platform::SkinnableWindow>(QWidget& window)>;

    Form1Window(Form1Services services, SkinnableWindowFactory skinnableWindow, QWidget* parent = nullptr);
    ~Form1Window() override;
    Form1Window(const Form1Window&) = delete;
    Form1Window& operator=(const Form1Window&) = delete;

    [[nodiscard]] Form1& form() { return *form_; }
    [[nodiscard]] const Form1& form() const { return *form_; }
    // The custom pointer's image, when the cursor file was loaded.
    [[nodiscard]] const std::optional<QCursor>& MouseIcon() const { return pointer_.customImage(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // form::WindowControl, for the form (called through the interface)
    void SetCaption(const std::string& caption) override;
    void SetProgramIcon() override;
    bool IsVisible() const override { return isVisible(); }
    bool IsHidden() const override { return isHidden(); }
    bool IsMinimized() const override { return (windowState() & Qt::WindowMinimized) != 0; }
    void MarkMinimized(bool minimized) override;
    void Show() override { show(); }
    void ShowMinimized() override { showMinimized(); }
    void Hide() override { hide(); }
    void BringToFront() override;
    void Close() override { close(); }
    platform::Hwnd Handle() const override;
    void ShowPointer(MousePointerShape shape) override { pointer_.set(shape); }
    void LoadPointerImage(const std::string& path) override;
    std::unique_ptr<platform::SkinnableWindow> Skinnable() override;

    // What the form file holds as dynamic properties (fractional point
    // sizes), and the pointer-move handlers.
    void FinishControls();

    // The controls of Form1.ui (owned by Qt through their parents). The
    // form grows lblVolPer so that "100%" fits the bold font, and the window
    // so that the meter and the status line below the designed area are in
    // view; lblThreshold sits on Frame1's title line.
    std::unique_ptr<Ui::Form1> ui_;
    SkinnableWindowFactory skinnableWindow_;
    WindowPointer pointer_{*this};
    // The adapters, then the form: the form goes first, the widgets last.
    std::unique_ptr<qt::ButtonAdapter> PushButton1_;
    std::unique_ptr<qt::ListAdapter> cboDev_;
    std::unique_ptr<qt::ListAdapter> cboRecLine_;
    std::unique_ptr<qt::SliderAdapter> sldVol_;
    std::unique_ptr<qt::LabelAdapter> lblVolPer_;
    std::unique_ptr<qt::SliderAdapter> Slider2_;
    std::unique_ptr<qt::LabelAdapter> lblThreshold_;
    std::unique_ptr<qt::NumberAdapter> spnPreRoll_;
    std::unique_ptr<qt::TextAdapter> Text1_;
    std::unique_ptr<qt::ButtonAdapter> PushButton9_;
    std::unique_ptr<qt::ListAdapter> cboFormat_;
    std::unique_ptr<qt::CheckAdapter> Check3_;
    std::unique_ptr<qt::CheckAdapter> Check8_;
    std::unique_ptr<qt::LevelMeterAdapter> ProgressBar1_;
    std::unique_ptr<qt::StatusLineAdapter> lblStatus_;
    std::unique_ptr<qt::ButtonAdapter> cmdOptions_;
    std::unique_ptr<qt::ButtonAdapter> cmdNoise_;
    std::unique_ptr<Form1> form_;
};

}  // namespace sonivell
