// The pointer table and the rule every pointer-move handler follows.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "form/MousePointer.h"

using namespace sonivell;
using Shape = MousePointerShape;

namespace {

// PointerShapeOver matches control names exactly: "pushbutton1" differs from "PushButton1" only in
// case and gets no shape, the same as "" and controls with no pointer-move handler. An empty
// optional means the handler leaves the pointer as it is.
TEST(MousePointerTest, theButtonsShowTheHandAndTheBackgroundFramesAndFolderBoxTheDefault) {
    struct Case {
        std::string_view control;
        std::optional<Shape> shape;
    };
    for (const auto& c : {Case{"Form1", Shape::Default}, Case{"Frame1", Shape::Default}, Case{"Frame2", Shape::Default},
                          Case{"Frame3", Shape::Default}, Case{"Frame6", Shape::Default}, Case{"Text1", Shape::Default},
                          Case{"PushButton1", Shape::Custom}, Case{"PushButton9", Shape::Custom},
                          // Controls without a pointer-move handler set nothing.
                          Case{"cboDev", std::nullopt}, Case{"Slider2", std::nullopt}, Case{"Check3", std::nullopt},
                          Case{"ProgressBar1", std::nullopt}, Case{"", std::nullopt}, Case{"pushbutton1", std::nullopt}}) {
        EXPECT_EQ(PointerShapeOver(c.control), c.shape) << c.control;
    }
}

TEST(MousePointerTest, aMoveSetsTheShapeOfTheControlButABusyPointerStays) {
    std::vector<Shape> shown;
    // The callback records each shape sent to the window, so `shown` shows which calls actually
    // changed the visible pointer.
    MousePointer pointer([&](Shape shape) { shown.push_back(shape); });
    EXPECT_EQ(pointer.shape(), Shape::Default);
    struct Case {
        Shape before;
        Shape over;
        Shape after;
    };
    for (const auto& c : {Case{Shape::Default, Shape::Custom, Shape::Custom},
                          Case{Shape::Custom, Shape::Default, Shape::Default},
                          Case{Shape::Custom, Shape::Custom, Shape::Custom},
                          Case{Shape::Hourglass, Shape::Custom, Shape::Hourglass},
                          Case{Shape::Hourglass, Shape::Default, Shape::Hourglass}}) {
        pointer.set(c.before);
        // Cleared after set() so that only what moveOver sends is compared.
        shown.clear();
        // Over a control, the pointer takes that control's shape, except that an Hourglass set
        // beforehand stays until set() replaces it, whichever shape the control asks for.
        pointer.moveOver(c.over);
        EXPECT_EQ(pointer.shape(), c.after) << static_cast<int>(c.before) << " over " << static_cast<int>(c.over);
        // Only a change is shown on the window.
        const std::vector<Shape> expected = c.after == c.before ? std::vector<Shape>{} : std::vector<Shape>{c.after};
        // Moving to the same shape, or staying busy, sends nothing; any other move sends exactly
        // the new shape once.
        EXPECT_EQ(shown, expected) << static_cast<int>(c.before) << " over " << static_cast<int>(c.over);
    }
}

}  // namespace
