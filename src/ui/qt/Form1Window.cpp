#include "ui/qt/Form1Window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QIcon>
#include <QMouseEvent>
#include <QVariant>
#include <QWindow>

#include <utility>

#include "platform/SkinnableWindow.h"
#include "ui/qt/CursorFile.h"
#include "ui/qt/LevelMeter.h"
#include "ui/qt/X11Activation.h"
#include "ui_Form1.h"

namespace sonivell {

Form1Window::Form1Window(Form1Services services, SkinnableWindowFactory skinnableWindow, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::Form1>()), skinnableWindow_(std::move(skinnableWindow)) {
    ui_->setupUi(this);
    FinishControls();
    PushButton1_ = std::make_unique<qt::ButtonAdapter>(*ui_->PushButton1);
    cboDev_ = std::make_unique<qt::ListAdapter>(*ui_->cboDev);
    cboRecLine_ = std::make_unique<qt::ListAdapter>(*ui_->cboRecLine);
    sldVol_ = std::make_unique<qt::SliderAdapter>(*ui_->sldVol);
    lblVolPer_ = std::make_unique<qt::LabelAdapter>(*ui_->lblVolPer);
    Slider2_ = std::make_unique<qt::SliderAdapter>(*ui_->Slider2);
    lblThreshold_ = std::make_unique<qt::LabelAdapter>(*ui_->lblThreshold);
    spnPreRoll_ = std::make_unique<qt::NumberAdapter>(*ui_->spnPreRoll);
    Text1_ = std::make_unique<qt::TextAdapter>(*ui_->Text1);
    PushButton9_ = std::make_unique<qt::ButtonAdapter>(*ui_->PushButton9);
    cboFormat_ = std::make_unique<qt::ListAdapter>(*ui_->cboFormat);
    Check3_ = std::make_unique<qt::CheckAdapter>(*ui_->Check3);
    Check8_ = std::make_unique<qt::CheckAdapter>(*ui_->Check8);
    ProgressBar1_ = std::make_unique<qt::LevelMeterAdapter>(*ui_->ProgressBar1);
    lblStatus_ = std::make_unique<qt::StatusLineAdapter>(*ui_->lblStatus);
    form_ = std::make_unique<Form1>(
        std::move(services),
        Form1Controls{static_cast<form::WindowControl&>(*this), *PushButton1_, *cboDev_, *cboRecLine_, *sldVol_,
                      *lblVolPer_, *Slider2_, *lblThreshold_, *spnPreRoll_, *Text1_, *PushButton9_, *cboFormat_,
                      *Check3_, *Check8_, *ProgressBar1_, *lblStatus_});
}

Form1Window::~Form1Window() {
    // The form goes before the controls it talks to.
    form_.reset();
}

void Form1Window::FinishControls() {
    // A form file holds whole points only: a fractional size (the push
    // buttons' 11.25 points) is the control's property "pointSizeF".
    for (QWidget* control : findChildren<QWidget*>()) {
        const QVariant points = control->property("pointSizeF");
        if (!points.isValid()) continue;
        QFont font = control->font();
        font.setPointSizeF(points.toDouble());
        control->setFont(font);
    }
    // The pointer-move handlers: moves reach these without a button held.
    for (const PointerOverControl& entry : kPointerTable) {
        const QString name = QString::fromUtf8(entry.control.data(), static_cast<qsizetype>(entry.control.size()));
        QWidget* control = name == objectName() ? this : findChild<QWidget*>(name);
        control->setMouseTracking(true);
        control->installEventFilter(this);
    }
}

// ---- The window as the form sees it ----

void Form1Window::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

void Form1Window::SetProgramIcon() { setWindowIcon(QIcon(QStringLiteral(":/sonivell.svg"))); }

void Form1Window::MarkMinimized(bool minimized) {
    overrideWindowState(minimized ? windowState() | Qt::WindowMinimized : windowState() & ~Qt::WindowMinimized);
}

void Form1Window::BringToFront() {
    // A Wayland desktop neither tells a window that it was minimised nor
    // lets it leave that state, and raises a window only for a launcher's
    // activation token. Without one (a tray click, a start from a terminal)
    // a window not in front is mapped anew: compositors put a new window in
    // front and focus it. Qt's Wayland platform activates with the token
    // that the show request put into the environment.
    bool covered = isVisible() && !isMinimized() && !isActiveWindow();
    if (covered && QGuiApplication::platformName() == QLatin1String("wayland") &&
        qEnvironmentVariableIsEmpty("XDG_ACTIVATION_TOKEN")) {
        hide();
        covered = false;
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    // The desktop's window may still be minimised from before it went to
    // the tray: it comes up normal too.
    if (QWindow* window = windowHandle(); window && (window->windowStates() & Qt::WindowMinimized)) {
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    }
    raise();
    activateWindow();
    // X11: with the launcher's time, which the window manager lets through.
    qt::ActivateWithStartupId(*this);
    // A window the desktop may keep behind others at least asks for attention.
    if (covered) QApplication::alert(this);
}

platform::Hwnd Form1Window::Handle() const { return static_cast<platform::Hwnd>(winId()); }

void Form1Window::LoadPointerImage(const std::string& path) { pointer_.setCustomImage(LoadCursorFile(path)); }

std::unique_ptr<platform::SkinnableWindow> Form1Window::Skinnable() {
    return skinnableWindow_ ? skinnableWindow_(*this) : nullptr;
}

// ---- The window's events, to the form ----

void Form1Window::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && StateChanged) StateChanged();
}

void Form1Window::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (VisibilityChanged) VisibilityChanged();
}

void Form1Window::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (VisibilityChanged) VisibilityChanged();
}

void Form1Window::closeEvent(QCloseEvent* event) {
    if (Closing) Closing();
    event->accept();
}

bool Form1Window::eventFilter(QObject* watched, QEvent* event) {
    // The filter watches only the controls of the pointer table.
    if (event->type() != QEvent::MouseMove) return QWidget::eventFilter(watched, event);
    const std::string control = watched->objectName().toStdString();
    if (!PointerShapeOver(control)) return QWidget::eventFilter(watched, event);
    if (MouseMove) MouseMove(control);
    // A move without a button is the pointer's alone: it must not travel on
    // to the container, whose handler would set its own shape. Drags go on
    // to the control.
    return static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton;
}

}  // namespace sonivell
