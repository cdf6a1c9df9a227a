// The pointer shapes over the window's controls.
#include "Form1Fixture.h"

#include <QApplication>
#include <QMouseEvent>

using namespace sonivell;
using namespace sonivell::testing;
namespace fs = std::filesystem;
using Pointer = Form1::MousePointerShape;

namespace {

using Form1WindowPointerTest = Form1Fixture;

// The expected hot spot (3, 1) is the last two arguments given to iconFile, so the form has to
// load this cursor file and use its hot spot, not only its image.
TEST_F(Form1WindowPointerTest, theHandShowsOverTheButtonsAndTheDefaultElsewhereButABusyPointerStays) {
    writeProgramFile("HAND-M.CUR", iconFile(2, 3, 1));
    Form1Window& f = load();
    f.form().ShowAfterLoad();
    // The move is aimed at the widget's centre, and the global position is mapped from the same
    // point. sendEvent delivers it before it returns, so the checks right after a move already see
    // the pointer that move chose.
    auto moveOver = [](QWidget* w) {
        QMouseEvent move(QEvent::MouseMove, QPointF(w->width() / 2.0, w->height() / 2.0),
                         w->mapToGlobal(QPointF(w->width() / 2.0, w->height() / 2.0)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    };
    struct Case {
        QWidget* over;
        Pointer shape;
    };
    // Button and non-button cases alternate, so every step has to change the shape. If two cases
    // in a row expected the same shape, a pointer that never switched back would still pass.
    for (const auto& c : {Case{PushButton1(f), Pointer::Custom}, Case{&f, Pointer::Default},
                          Case{PushButton9(f), Pointer::Custom}, Case{Frame3(f), Pointer::Default},
                          Case{PushButton1(f), Pointer::Custom}, Case{Text1(f), Pointer::Default},
                          Case{PushButton9(f), Pointer::Custom}, Case{Frame1(f), Pointer::Default},
                          Case{PushButton1(f), Pointer::Custom}, Case{Frame2(f), Pointer::Default},
                          Case{PushButton1(f), Pointer::Custom}, Case{Frame6(f), Pointer::Default}}) {
        moveOver(c.over);
        EXPECT_EQ(f.form().MousePointer(), c.shape) << c.over->objectName().toStdString();
        if (c.shape == Pointer::Custom) {
            EXPECT_EQ(f.cursor().shape(), Qt::BitmapCursor);
            EXPECT_EQ(f.cursor().hotSpot(), QPoint(3, 1));
        } else {
            EXPECT_EQ(f.cursor().shape(), Qt::ArrowCursor);
        }
    }
    // After Hourglass is set, moving over the buttons must no longer bring back the custom hand;
    // each control, the window included, keeps the wait cursor.
    f.form().SetMousePointer(Pointer::Hourglass);
    for (QWidget* w : {static_cast<QWidget*>(PushButton1(f)), static_cast<QWidget*>(&f), static_cast<QWidget*>(Text1(f))}) {
        moveOver(w);
        EXPECT_EQ(f.form().MousePointer(), Pointer::Hourglass);
        EXPECT_EQ(f.cursor().shape(), Qt::WaitCursor);
    }

    // Without the cursor file the custom pointer is the platform's default.
    fs::remove(program / "HAND-M.CUR");
    // load() builds a new window from the program folder, which no longer holds the cursor file.
    // The form still reports Custom over the button, but Qt shows the plain arrow.
    Form1Window& bare = load();
    bare.form().ShowAfterLoad();
    moveOver(PushButton1(bare));
    EXPECT_EQ(bare.form().MousePointer(), Pointer::Custom);
    EXPECT_EQ(bare.cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
