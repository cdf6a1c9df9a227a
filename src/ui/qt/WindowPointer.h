#pragma once

#include <QCursor>

#include <optional>

#include "form/MousePointer.h"

class QWidget;

namespace sonivell {

// The pointer of one window as Qt shows it: a shape and the custom
// shape's image (the cursor file, when it was loaded). Which shape is up
// is the form's MousePointer.
class WindowPointer {
public:
    // `window` is not owned and outlives this object.
    explicit WindowPointer(QWidget& window) : window_(window) {}

    [[nodiscard]] MousePointerShape shape() const { return shape_; }
    // Shows the shape; the custom one without an image is the platform's default.
    void set(MousePointerShape shape);
    [[nodiscard]] const std::optional<QCursor>& customImage() const { return customImage_; }
    // Takes a custom image; shown at once when the custom shape is up.
    void setCustomImage(const QCursor& image);

private:
    QWidget& window_;
    MousePointerShape shape_ = MousePointerShape::Default;
    std::optional<QCursor> customImage_;
};

}  // namespace sonivell
