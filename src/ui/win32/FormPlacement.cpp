/*
 * Turns the form file's places, each relative to its container and in pixels at 96 dpi, into
 * rectangles in the window's client area at a given dpi, and finds the font and background a
 * control shows by walking up its chain of containers. parentOf is the one step of every walk; a
 * walk ends at a control with no parent, which is the window.
 */
#include "ui/win32/FormPlacement.h"

#include <cmath>

namespace sonivell::win32 {

namespace {

const form::LayoutControl* parentOf(std::span<const form::LayoutControl> controls, const form::LayoutControl& control) {
    if (control.parent.empty()) return nullptr;
    return &form::LayoutOf(controls, control.parent);
}

}  // namespace

int ScaleToDpi(int formPixels, int dpi) {
    // The product is taken in double before rounding: 7 form pixels at 120 dpi are 8.75, giving 9;
    // 100 at 144 dpi are exactly 150.
    return static_cast<int>(std::lround(static_cast<double>(formPixels) * dpi / kFormDpi));
}

PixelRect PlaceInWindow(std::span<const form::LayoutControl> controls, const form::LayoutControl& control, int dpi) {
    // A control with no container is the window itself: its origin is the client area's, so only
    // its size is scaled.
    if (control.parent.empty()) return {0, 0, ScaleToDpi(control.width, dpi), ScaleToDpi(control.height, dpi)};
    // Offsets add up in form pixels first, so that neighbours scaled apart
    // never overlap by a rounding.
    int x = control.x;
    int y = control.y;
    // Every container's offset is added except the window's, whose parent is empty, because the
    // window's client area is the origin.
    for (const form::LayoutControl* up = parentOf(controls, control); up != nullptr && !up->parent.empty();
         up = parentOf(controls, *up)) {
        x += up->x;
        y += up->y;
    }
    const int left = ScaleToDpi(x, dpi);
    const int top = ScaleToDpi(y, dpi);
    // Width and height are differences of scaled edges: x 7, width 7 at 120 dpi gives left 9 and
    // right 18 (14 scaled), width 9, so a neighbour at x 14 starts at 18, just where this ends.
    return {left, top, ScaleToDpi(x + control.width, dpi) - left, ScaleToDpi(y + control.height, dpi) - top};
}

FontChoice FontOf(std::span<const form::LayoutControl> controls, const form::LayoutControl& control) {
    FontChoice font;
    bool haveFamily = false, havePoints = false, haveBold = false;
    // Each field comes from the nearest control that sets it, so a family from the control and
    // bold from its frame combine; fields none sets keep FontChoice's defaults.
    for (const form::LayoutControl* at = &control; at != nullptr; at = parentOf(controls, *at)) {
        if (!haveFamily && at->fontFamily) font.family = *at->fontFamily, haveFamily = true;
        if (!havePoints && at->fontPoints) font.points = *at->fontPoints, havePoints = true;
        if (!haveBold && at->fontBold) font.bold = *at->fontBold, haveBold = true;
    }
    return font;
}

std::uint32_t BackgroundOf(std::span<const form::LayoutControl> controls, const form::LayoutControl& control) {
    for (const form::LayoutControl* at = &control; at != nullptr; at = parentOf(controls, *at)) {
        if (at->background) return *at->background;
    }
    return 0xffffff;
}

}  // namespace sonivell::win32
