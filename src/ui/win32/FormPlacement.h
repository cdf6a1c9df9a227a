#pragma once

#include <span>
#include <string_view>

#include "form/FormLayout.h"

// Where a native face puts the form's controls: the form file's places are
// relative to each control's container and in pixels at 96 dpi; native
// controls all sit in the window's client area, at the monitor's density.
namespace sonivell::win32 {

inline constexpr int kFormDpi = 96;

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Form pixels at `dpi`, rounded to the nearest pixel.
[[nodiscard]] int ScaleToDpi(int formPixels, int dpi);

// The control's place in the window's client area at `dpi`: its containers'
// offsets added (the window itself is at 0, 0).
[[nodiscard]] PixelRect PlaceInWindow(std::span<const form::LayoutControl> controls,
                                      const form::LayoutControl& control, int dpi);

// The font a control shows: what it says, else what its containers say.
struct FontChoice {
    std::string_view family = "Arial";
    double points = 9.0;
    bool bold = false;
    friend bool operator==(const FontChoice&, const FontChoice&) = default;
};
[[nodiscard]] FontChoice FontOf(std::span<const form::LayoutControl> controls, const form::LayoutControl& control);

// The background colour (0xRRGGBB) a control shows: its own, else its
// containers'; white when none says.
[[nodiscard]] std::uint32_t BackgroundOf(std::span<const form::LayoutControl> controls,
                                         const form::LayoutControl& control);

}  // namespace sonivell::win32
