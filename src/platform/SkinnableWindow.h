#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Types.h"

namespace sonivell::platform {

// A colour as controls take it: 0x00BBGGRR, or a system colour index with the
// top bit set (0x80000000 | index).
using OleColor = std::uint32_t;
inline constexpr OleColor kSystemColorFlag = 0x80000000;
inline constexpr OleColor COLOR_BTNFACE = 15;
inline constexpr OleColor kButtonFaceColor = kSystemColorFlag | COLOR_BTNFACE;

enum class ControlKind { OptionButton, CheckBox, Frame, Label, Other };

// The main window as the skin helper sees it: its background and its controls.
class SkinnableWindow {
public:
    virtual ~SkinnableWindow() = default;
    // The window's native window id, as the skin component takes it.
    [[nodiscard]] virtual Hwnd windowHandle() const = 0;
    virtual void setBackColor(OleColor color) = 0;
    [[nodiscard]] virtual std::size_t controlCount() const = 0;
    [[nodiscard]] virtual ControlKind controlKind(std::size_t index) const = 0;
    virtual void setControlBackColor(std::size_t index, OleColor color) = 0;
};

}  // namespace sonivell::platform
