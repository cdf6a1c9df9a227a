// The pointer table and the window's pointer shape.
#include <gtest/gtest.h>

#include <QPixmap>
#include <QWidget>

#include <optional>
#include <string_view>

#include "support/QtGuiTestApp.h"
#include "ui/WindowPointer.h"

using namespace sonivell;
using Shape = MousePointerShape;

namespace {

// Each test gets a fresh widget and a WindowPointer bound to it; window is declared first, so it
// is built before pointer takes it and destroyed after pointer.
struct WindowPointerTest : ::testing::Test {
    static void SetUpTestSuite() { sonivell::test::ensureGuiApplication(); }
    // A 16 by 16 blue image with hot spot (2, 3), so a shown custom pointer is told from the arrow
    // by BitmapCursor and by that hot spot.
    static QCursor hand() {
        QPixmap image(16, 16);
        image.fill(Qt::blue);
        return QCursor(image, 2, 3);
    }
    QWidget window;
    WindowPointer pointer{window};
};

TEST_F(WindowPointerTest, theButtonsShowTheHandAndTheBackgroundFramesAndFolderBoxTheDefault) {
    struct Case {
        std::string_view control;
        std::optional<Shape> shape;
    };
    // Lookup is by exact, case-sensitive control name, so "pushbutton1" and the empty name get
    // nullopt just like controls without a handler.
    for (const auto& c : {Case{"Form1", Shape::Default}, Case{"Frame1", Shape::Default}, Case{"Frame2", Shape::Default},
                          Case{"Frame3", Shape::Default}, Case{"Frame6", Shape::Default}, Case{"Text1", Shape::Default},
                          Case{"PushButton1", Shape::Custom}, Case{"PushButton9", Shape::Custom},
                          // Controls without a pointer-move handler set nothing.
                          Case{"cboDev", std::nullopt}, Case{"Slider2", std::nullopt}, Case{"Check3", std::nullopt},
                          Case{"ProgressBar1", std::nullopt}, Case{"", std::nullopt}, Case{"pushbutton1", std::nullopt}}) {
        EXPECT_EQ(PointerShapeOver(c.control), c.shape) << c.control;
    }
}

// A new pointer starts at Default, and the window's Qt cursor follows each set: Hourglass as
// WaitCursor, Default as ArrowCursor.
TEST_F(WindowPointerTest, eachShapeShowsOnTheWindow) {
    EXPECT_EQ(pointer.shape(), Shape::Default);
    pointer.set(Shape::Hourglass);
    EXPECT_EQ(window.cursor().shape(), Qt::WaitCursor);
    pointer.set(Shape::Default);
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);

    // Without an image the custom shape is the platform's default.
    pointer.set(Shape::Custom);
    EXPECT_EQ(pointer.shape(), Shape::Custom);
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
    // An image that arrives while the custom shape is up shows at once.
    pointer.setCustomImage(hand());
    EXPECT_EQ(window.cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(window.cursor().hotSpot(), QPoint(2, 3));
    ASSERT_TRUE(pointer.customImage().has_value());

    // Under another shape it waits for the custom one.
    WindowPointer other{window};
    other.set(Shape::Default);
    other.setCustomImage(hand());
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
    other.set(Shape::Custom);
    EXPECT_EQ(window.cursor().shape(), Qt::BitmapCursor);
}

TEST_F(WindowPointerTest, aMoveSetsTheShapeOfTheControlButABusyPointerStays) {
    // The image is loaded first so that Custom shows as BitmapCursor rather than the arrow it
    // falls back to without one.
    pointer.setCustomImage(hand());
    struct Case {
        Shape before;
        Shape over;
        Shape after;
    };
    // moveOver takes the control's shape unless the pointer is Hourglass, which it leaves as is;
    // for example, Hourglass over a button stays Hourglass, while Custom moved over a Default
    // control turns Default.
    for (const auto& c : {Case{Shape::Default, Shape::Custom, Shape::Custom},
                          Case{Shape::Custom, Shape::Default, Shape::Default},
                          Case{Shape::Custom, Shape::Custom, Shape::Custom},
                          Case{Shape::Hourglass, Shape::Custom, Shape::Hourglass},
                          Case{Shape::Hourglass, Shape::Default, Shape::Hourglass}}) {
        pointer.set(c.before);
        pointer.moveOver(c.over);
        // Shapes are printed as their integer values so a failing case can be named.
        EXPECT_EQ(pointer.shape(), c.after) << static_cast<int>(c.before) << " over " << static_cast<int>(c.over);
        const Qt::CursorShape shown = c.after == Shape::Hourglass ? Qt::WaitCursor
                                      : c.after == Shape::Custom  ? Qt::BitmapCursor
                                                                  : Qt::ArrowCursor;
        EXPECT_EQ(window.cursor().shape(), shown);
    }
}

}  // namespace
