// The window's pointer shapes as Qt shows them.
#include <gtest/gtest.h>

#include <QPixmap>
#include <QWidget>

#include "support/QtGuiTestApp.h"
#include "ui/qt/WindowPointer.h"

using namespace sonivell;
using Shape = MousePointerShape;

namespace {

struct WindowPointerTest : ::testing::Test {
    static void SetUpTestSuite() { sonivell::test::ensureGuiApplication(); }
    static QCursor hand() {
        QPixmap image(16, 16);
        image.fill(Qt::blue);
        return QCursor(image, 2, 3);
    }
    QWidget window;
    WindowPointer pointer{window};
};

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

}  // namespace
