/*
 * Maps control names to pointer shapes and keeps one window's pointer shape in step with its Qt
 * cursor. set records the shape and shows it, setCustomImage shows a new image at once if the
 * custom shape is up, and moveOver sets a control's shape through set.
 */
#include "ui/WindowPointer.h"

#include <QWidget>

#include <algorithm>

namespace sonivell {

// A linear search of kPointerTable by name; a name not in the table gives nullopt.
std::optional<MousePointerShape> PointerShapeOver(std::string_view control) {
    const auto* entry = std::find_if(kPointerTable.begin(), kPointerTable.end(),
                                     [control](const PointerOverControl& e) { return e.control == control; });
    if (entry == kPointerTable.end()) return std::nullopt;
    return entry->shape;
}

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
    if (shape_ == MousePointerShape::Custom) set(MousePointerShape::Custom);
}

void WindowPointer::moveOver(MousePointerShape shapeOfControl) {
    // An hourglass stays through pointer moves until set is called directly, and a move onto the
    // same shape changes nothing.
    if (shape_ == MousePointerShape::Hourglass || shape_ == shapeOfControl) return;
    set(shapeOfControl);
}

}  // namespace sonivell
