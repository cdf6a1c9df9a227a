#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The layout of a form as its form file holds it, for the faces that do not
// read the file themselves: the simulated controls, native ones. The build
// generates each form's table from its file (cmake/form_layout.py); nothing
// of it is typed twice.
namespace sonivell::form {

// Where a label's text stands across it.
enum class Alignment { Left, Center, Right };

// One control (or the window), in the form file's words: its Designer
// class, its parent by name, its place in the parent in pixels. What the
// file leaves out is empty.
struct LayoutControl {
    std::string_view name;
    std::string_view className;
    std::string_view parent;  // "" for the window itself
    int x = 0, y = 0, width = 0, height = 0;
    std::optional<std::string_view> caption;  // text, title or window title
    std::optional<std::string_view> toolTip;
    std::optional<std::string_view> suffix;
    std::optional<std::string_view> fontFamily;
    std::optional<double> fontPoints;  // fractional sizes included
    std::optional<bool> fontBold;
    // Whole-number properties (sliders; decimals of a number box).
    std::optional<int> minimum, maximum, value, singleStep, pageStep, decimals;
    // A number box's range and step.
    std::optional<double> minimumNumber, maximumNumber, singleStepNumber, valueNumber;
    // A window that keeps its size has both, equal to its geometry.
    std::optional<int> minimumWidth, minimumHeight, maximumWidth, maximumHeight;
    // The background colour (0xRRGGBB) the control and its children show.
    std::optional<std::uint32_t> background;
    // Paints its own background over what lies under it.
    std::optional<bool> fillsBackground;
    std::optional<Alignment> alignment;
    std::vector<std::string_view> items;  // a list's entries
};

// The entry of the named control; throws std::out_of_range when the form has none.
[[nodiscard]] inline const LayoutControl& LayoutOf(std::span<const LayoutControl> controls, std::string_view name) {
    for (const LayoutControl& control : controls) {
        if (control.name == name) return control;
    }
    throw std::out_of_range("the form has no control " + std::string(name));
}

}  // namespace sonivell::form
