#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/SkinnableWindow.h"

namespace sonivell::platform::linux_ {

// A Qt window for the skin helper: radio buttons are option buttons, group
// boxes frames. Colours fill the widget's background (its Window role).
class QtSkinnableWindow final : public SkinnableWindow {
public:
    explicit QtSkinnableWindow(QWidget* window);  // not owned

    Hwnd windowHandle() const override;
    void setBackColor(OleColor color) override;
    // Counts the window's controls as they are now; the indexes below refer to that count.
    std::size_t controlCount() const override;
    ControlKind controlKind(std::size_t index) const override;
    void setControlBackColor(std::size_t index, OleColor color) override;

    // The colour a control value stands for, system colours from the palette.
    [[nodiscard]] static QColor toQColor(OleColor color, const QPalette& palette);

private:
    QWidget* control(std::size_t index) const;

    QPointer<QWidget> window_;
    mutable std::vector<QPointer<QWidget>> controls_;
};

}  // namespace sonivell::platform::linux_
