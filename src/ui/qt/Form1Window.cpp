#include "ui/qt/Form1Window.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QVariant>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

#include "form/Accessibility.h"
#include "form/FitLayout.h"
#include "platform/SkinnableWindow.h"
#include "ui/qt/CursorFile.h"
#include "ui/qt/FormAccessibility.h"
#include "ui/qt/LevelMeter.h"
#include "ui/qt/OptionsDialog.h"
#include "ui/qt/X11Activation.h"
#include "ui_Form1.h"

namespace sonivell {

Form1Window::Form1Window(Form1Services services, SkinnableWindowFactory skinnableWindow, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::Form1>()), skinnableWindow_(std::move(skinnableWindow)) {
    qt::InstallFormAccessibility();
    ui_->setupUi(this);
    FinishControls();
    NameControls();
    FitToText();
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
    lblStatus_ = std::make_unique<qt::StatusLineAdapter>(*ui_->lblStatus, [this] { FitStatusLine(); });
    cmdOptions_ = std::make_unique<qt::ButtonAdapter>(*ui_->cmdOptions);
    cmdNoise_ = std::make_unique<qt::ButtonAdapter>(*ui_->cmdNoise);
    form_ = std::make_unique<Form1>(
        std::move(services),
        Form1Controls{static_cast<form::WindowControl&>(*this), *PushButton1_, *cboDev_, *cboRecLine_, *sldVol_,
                      *lblVolPer_, *Slider2_, *lblThreshold_, *spnPreRoll_, *Text1_, *PushButton9_, *cboFormat_,
                      *Check3_, *Check8_, *ProgressBar1_, *lblStatus_, cmdOptions_.get(), cmdNoise_.get(),
                      [this] { return std::make_unique<OptionsDialog>(this); }});
}

Form1Window::~Form1Window() {
    // The form goes before the controls it talks to.
    form_.reset();
}

void Form1Window::FinishControls() {
    ui_->lblStatus->setWordWrap(true);
    // Arial, else its metric twin: the captions were measured in one of them.
    for (QWidget* control : findChildren<QWidget*>()) {
        if (control->font().family() != QLatin1String("Arial")) continue;
        QFont font = control->font();
        font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
        control->setFont(font);
    }
    if (font().family() == QLatin1String("Arial")) {
        QFont own = font();
        own.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
        setFont(own);
    }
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

void Form1Window::FitToText() {
    // The form's places, as first built: every fit starts from them.
    if (designed_.empty()) {
        designed_.insert(objectName(), geometry());
        for (QWidget* w : findChildren<QWidget*>()) {
            if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"))) {
                designed_.insert(w->objectName(), w->geometry());
            }
        }
    }
    std::vector<form::FitBox> boxes;
    const auto add = [&](const QString& name, const QString& parent, const QRect& place, QSize needed,
                         int minimumWidth) {
        boxes.push_back({name.toStdString(), parent.toStdString(), place.x(), place.y(), place.width(),
                         place.height(), needed.width(), needed.height(), minimumWidth});
    };
    add(objectName(), QString(), QRect(QPoint(0, 0), designed_.value(objectName()).size()), QSize(), 0);
    for (auto it = designed_.cbegin(); it != designed_.cend(); ++it) {
        auto* w = findChild<QWidget*>(it.key());
        if (w == nullptr || w->parentWidget() == nullptr || !designed_.contains(w->parentWidget()->objectName())) {
            continue;
        }
        const QString parent = w->parentWidget()->objectName();
        const QFontMetrics metrics = w->fontMetrics();
        QSize needed;
        int minimumWidth = 0;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            needed = label->sizeHint();
            // The threshold's reading at its widest.
            if (label == ui_->lblThreshold) {
                const int widest = metrics.horizontalAdvance(QStringLiteral("\u221290.3 dBFS")) + 4;
                needed.setWidth(std::max(needed.width(), widest));
            }
            if (label == ui_->lblStatus) needed.setWidth(0);
        } else if (qobject_cast<QCheckBox*>(w) != nullptr) {
            // The style's width (box and gap), the text's own height.
            needed = QSize(w->sizeHint().width(), metrics.height() + 2);
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            const QString words = QString(button->text()).remove('&');
            needed = QSize(metrics.horizontalAdvance(words) + 8, metrics.height() + 4);
        } else if (auto* frame = qobject_cast<QGroupBox*>(w)) {
            // Its title, as a box of its own on the frame's top line.
            const QString words = QString(frame->title()).remove('&');
            add(it.key() + QStringLiteral("/title"), it.key(), QRect(8, 0, 0, 16),
                QSize(metrics.horizontalAdvance(words) + 8, metrics.height() + 2), 0);
        } else if (qobject_cast<QComboBox*>(w) != nullptr || qobject_cast<QLineEdit*>(w) != nullptr ||
                   qobject_cast<QAbstractSpinBox*>(w) != nullptr) {
            needed = QSize(0, metrics.height() + 6);
            minimumWidth = it.value().width() * 3 / 5;
        } else if (qobject_cast<QSlider*>(w) != nullptr) {
            minimumWidth = it.value().width() * 3 / 5;
        } else if (auto* meter = qobject_cast<LevelMeter*>(w)) {
            needed = QSize(0, meter->minimumSizeHint().height());
        }
        add(it.key(), parent, it.value(), needed, minimumWidth);
    }
    form::FitToText(boxes);
    for (const form::FitBox& box : boxes) {
        const QString name = QString::fromStdString(box.name);
        if (box.parent.empty()) {
            setFixedSize(box.width, box.height);
        } else if (QWidget* w = designed_.contains(name) ? findChild<QWidget*>(name) : nullptr) {
            w->setGeometry(box.x, box.y, box.width, box.height);
        }
    }
}

void Form1Window::FitStatusLine() {
    // A long line (why monitoring could not start) wraps rather than being
    // cut: the line and the window grow under it, and stay so.
    QLabel& line = *ui_->lblStatus;
    const int needed = line.heightForWidth(line.width());
    if (needed <= line.height()) return;
    const int grow = needed - line.height();
    line.resize(line.width(), needed);
    setFixedSize(width(), height() + grow);
}

void Form1Window::NameControls() {
    const auto qname = [](std::string_view name) {
        return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    };
    // Each caption names its control for assistive technology, and its
    // letter (Alt+letter) moves the focus there; the words stay the same.
    for (const form::NamingCaption& entry : form::kNamingCaptions) {
        QWidget* control = findChild<QWidget*>(qname(entry.control));
        QObject* caption = findChild<QObject*>(qname(entry.caption));
        if (control == nullptr || caption == nullptr) continue;
        if (auto* label = qobject_cast<QLabel*>(caption)) {
            control->setAccessibleName(QString::fromStdString(form::NameFromCaption(label->text().toStdString())));
            label->setText(QString::fromStdString(form::WithAccessKey(label->text().toStdString(), entry.key)));
            label->setBuddy(control);
        } else if (auto* frame = qobject_cast<QGroupBox*>(caption)) {
            control->setAccessibleName(QString::fromStdString(form::NameFromCaption(frame->title().toStdString())));
            frame->setTitle(QString::fromStdString(form::WithAccessKey(frame->title().toStdString(), entry.key)));
        }
    }
    for (const form::OwnName& entry : form::kOwnNames) {
        if (QWidget* control = findChild<QWidget*>(qname(entry.control))) control->setAccessibleName(qname(entry.name));
    }
    // Enter presses the focused button, as in a dialog.
    for (QPushButton* button : findChildren<QPushButton*>()) button->installEventFilter(this);
    // The orderly close from the keyboard, also where no window manager
    // gives the window a close box.
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quit, &QShortcut::activated, this, [this] { close(); });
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
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button != nullptr && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            button->click();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    // Otherwise the filter watches only the controls of the pointer table.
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
