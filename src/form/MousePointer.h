#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace sonivell {

// The window's pointer shape, by the numbers the system keeps for it.
enum class MousePointerShape { Default = 0, Hourglass = 11, Custom = 99 };

// The controls whose pointer-move handlers set the window's pointer, by
// object name ("Form1" is the window's background), and the shape each sets.
struct PointerOverControl {
    std::string_view control;
    MousePointerShape shape;
};
inline constexpr std::array<PointerOverControl, 8> kPointerTable = {{
    {"Form1", MousePointerShape::Default},
    {"Frame1", MousePointerShape::Default},
    {"Frame2", MousePointerShape::Default},
    {"Frame3", MousePointerShape::Default},
    {"Frame6", MousePointerShape::Default},
    {"Text1", MousePointerShape::Default},
    {"PushButton1", MousePointerShape::Custom},
    {"PushButton9", MousePointerShape::Custom},
}};

// The shape a pointer move over the named control sets; none for a control
// without a pointer-move handler.
[[nodiscard]] std::optional<MousePointerShape> PointerShapeOver(std::string_view control);

// The window's MousePointer: its shape, shown through the face on every change.
class MousePointer {
public:
    // `show` puts a shape on the window; it may be empty.
    explicit MousePointer(std::function<void(MousePointerShape)> show) : show_(std::move(show)) {}

    [[nodiscard]] MousePointerShape shape() const { return shape_; }
    void set(MousePointerShape shape);
    // What every pointer-move handler does: sets the shape of the control
    // under the pointer, but a busy pointer stays.
    void moveOver(MousePointerShape shapeOfControl);

private:
    std::function<void(MousePointerShape)> show_;
    MousePointerShape shape_ = MousePointerShape::Default;
};

}  // namespace sonivell
