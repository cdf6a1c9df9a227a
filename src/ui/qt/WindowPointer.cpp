/*
 * Maps the form's pointer shape onto the window's cursor and keeps the shape, so a custom image
 * taken later can show at once.
 */
#include "ui/qt/WindowPointer.h"

#include <QWidget>

namespace sonivell {

void WindowPointer::set(MousePointerShape shape) {
    shape_ = shape;
    switch (shape) {
        case MousePointerShape::Default: window_.unsetCursor(); break;
        case MousePointerShape::Hourglass: window_.setCursor(Qt::WaitCursor); break;
        case MousePointerShape::Custom:
            // Without the cursor file the platform's default shows.
            if (customImage_) {
                window_.setCursor(*customImage_);
            } else {
                window_.unsetCursor();
            }
            break;
    }
}

void WindowPointer::setCustomImage(const QCursor& image) {
    customImage_ = image;
    // Reapplied only while the custom shape is up; otherwise the image waits for set(Custom).
    if (shape_ == MousePointerShape::Custom) set(MousePointerShape::Custom);
}

}  // namespace sonivell
