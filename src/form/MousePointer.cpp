/*
 * Looks up the pointer shape a named control sets in kPointerTable, and keeps the window's current
 * shape. Each set is passed to the show callback when there is one. moveOver leaves an hourglass
 * in place and skips a shape that is already set.
 */
#include "form/MousePointer.h"

#include <algorithm>

namespace sonivell {

std::optional<MousePointerShape> PointerShapeOver(std::string_view control) {
    const auto* entry = std::find_if(kPointerTable.begin(), kPointerTable.end(),
                                     [control](const PointerOverControl& e) { return e.control == control; });
    if (entry == kPointerTable.end()) return std::nullopt;
    return entry->shape;
}

void MousePointer::set(MousePointerShape shape) {
    shape_ = shape;
    if (show_) show_(shape);
}

void MousePointer::moveOver(MousePointerShape shapeOfControl) {
    if (shape_ == MousePointerShape::Hourglass || shape_ == shapeOfControl) return;
    set(shapeOfControl);
}

}  // namespace sonivell
