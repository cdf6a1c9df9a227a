#pragma once

#include <QCursor>

#include <array>
#include <optional>
#include <string_view>

class QWidget;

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

// The pointer of one window: its shape and the custom shape's image (the
// cursor file, when it was loaded), shown on the window.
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
    // What every pointer-move handler does: sets the shape of the control
    // under the pointer, but a busy pointer stays.
    void moveOver(MousePointerShape shapeOfControl);

private:
    QWidget& window_;
    MousePointerShape shape_ = MousePointerShape::Default;
    std::optional<QCursor> customImage_;
};

}  // namespace sonivell
