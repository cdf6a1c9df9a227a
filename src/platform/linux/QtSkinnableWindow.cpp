/*
 * Adapts a Qt widget to the skin helper's window interface. Colours go into the palette's Window
 * role, with background auto-fill switched on. Controls are reached by index into a list of the
 * window's descendant widgets that controlCount rebuilds on each call, so it must be called before
 * controlKind or setControlBackColor. The window and every listed control are held by QPointer,
 * which turns null when the widget is deleted. A vanished window or control then makes the calls
 * throw instead of touching freed memory.
 */
#include "platform/linux/QtSkinnableWindow.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <stdexcept>

namespace sonivell::platform::linux_ {

namespace {

// Auto-fill is switched on because a child widget does not paint its palette's Window colour
// unless asked to, so the colour would otherwise not show.
void fill(QWidget* widget, OleColor color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QtSkinnableWindow::toQColor(color, palette));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

}  // namespace

QtSkinnableWindow::QtSkinnableWindow(QWidget* window) : window_(window) {}

Hwnd QtSkinnableWindow::windowHandle() const {
    // window_ is a QPointer, so it is null once the widget has been deleted.
    if (!window_) throw std::runtime_error("The window is gone");
    return static_cast<Hwnd>(window_->winId());
}

void QtSkinnableWindow::setBackColor(OleColor color) {
    if (!window_) throw std::runtime_error("The window is gone");
    fill(window_, color);
}

std::size_t QtSkinnableWindow::controlCount() const {
    // The list is rebuilt from scratch on each call; findChildren searches recursively by default,
    // so widgets nested in group boxes are counted too.
    controls_.clear();
    if (window_) {
        for (QWidget* child : window_->findChildren<QWidget*>()) controls_.emplace_back(child);
    }
    return controls_.size();
}

QWidget* QtSkinnableWindow::control(std::size_t index) const {
    // Both an index past the last count and a control deleted since that count end here as
    // out_of_range.
    QWidget* widget = index < controls_.size() ? controls_[index].data() : nullptr;
    if (!widget) throw std::out_of_range("Control array index out of range");
    return widget;
}

ControlKind QtSkinnableWindow::controlKind(std::size_t index) const {
    QWidget* widget = control(index);
    if (qobject_cast<QRadioButton*>(widget)) return ControlKind::OptionButton;
    if (qobject_cast<QCheckBox*>(widget)) return ControlKind::CheckBox;
    if (qobject_cast<QGroupBox*>(widget)) return ControlKind::Frame;
    if (qobject_cast<QLabel*>(widget)) return ControlKind::Label;
    return ControlKind::Other;
}

void QtSkinnableWindow::setControlBackColor(std::size_t index, OleColor color) { fill(control(index), color); }

QColor QtSkinnableWindow::toQColor(OleColor color, const QPalette& palette) {
    // With the system flag set, the remaining bits select a palette role; any index not listed
    // falls back to the Window role.
    if (color & kSystemColorFlag) {
        switch (color & ~kSystemColorFlag) {
            case 5: return palette.color(QPalette::Base);          // window background
            case 8: return palette.color(QPalette::WindowText);    // window text
            case COLOR_BTNFACE: return palette.color(QPalette::Button);
            case 18: return palette.color(QPalette::ButtonText);   // button text
            default: return palette.color(QPalette::Window);
        }
    }
    // Otherwise the low byte is red, the next green, the next blue: 0x00FF8040 gives red 0x40,
    // green 0x80, blue 0xFF.
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

}  // namespace sonivell::platform::linux_

