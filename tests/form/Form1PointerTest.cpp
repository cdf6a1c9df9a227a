// The pointer shapes over the window's controls.
#include "Form1SimFixture.h"

#include "support/IconFile.h"

using namespace sonivell;
using namespace sonivell::testing;
namespace fs = std::filesystem;
using Pointer = Form1::MousePointerShape;

namespace {

using Form1PointerTest = Form1SimFixture;

// Each control with a handler follows one of the other kind, so every check catches a shape really
// changed and not one left from the control before.
TEST_F(Form1PointerTest, theHandShowsOverTheButtonsAndTheDefaultElsewhereButABusyPointerStays) {
    // The cursor file is written before the form loads, so the window gets a picture for the
    // custom shape.
    writeProgramFile("HAND-M.CUR", iconFile(2, 3, 1));
    SimForm1& f = load();
    form->ShowAfterLoad();
    ASSERT_TRUE(f.window.pointerImage().has_value());
    struct Case {
        const char* over;
        Pointer shape;
    };
    for (const auto& c : {Case{"PushButton1", Pointer::Custom}, Case{"Form1", Pointer::Default},
                          Case{"PushButton9", Pointer::Custom}, Case{"Frame3", Pointer::Default},
                          Case{"PushButton1", Pointer::Custom}, Case{"Text1", Pointer::Default},
                          Case{"PushButton9", Pointer::Custom}, Case{"Frame1", Pointer::Default},
                          Case{"PushButton1", Pointer::Custom}, Case{"Frame2", Pointer::Default},
                          Case{"PushButton1", Pointer::Custom}, Case{"Frame6", Pointer::Default},
                          // A control without a pointer-move handler changes nothing.
                          Case{"cboDev", Pointer::Default}, Case{"Slider2", Pointer::Default}}) {
        f.window.MoveMouseOver(c.over);
        // The form's own shape and the one the window shows are checked alike, so the two must
        // agree after each move.
        EXPECT_EQ(form->MousePointer(), c.shape) << c.over;
        EXPECT_EQ(f.window.pointer(), c.shape) << c.over;
    }
    // Once the hourglass is set, moves over buttons or elsewhere keep it.
    form->SetMousePointer(Pointer::Hourglass);
    for (const char* over : {"PushButton1", "Form1", "Text1"}) {
        f.window.MoveMouseOver(over);
        EXPECT_EQ(form->MousePointer(), Pointer::Hourglass);
        EXPECT_EQ(f.window.pointer(), Pointer::Hourglass);
    }
    // Without the cursor file the custom shape is still chosen (the face shows
    // its default for it).
    fs::remove(program / "HAND-M.CUR");
    // Loading again after the file is gone starts a fresh form that finds no picture.
    SimForm1& bare = load();
    form->ShowAfterLoad();
    EXPECT_FALSE(bare.window.pointerImage().has_value());
    bare.window.MoveMouseOver("PushButton1");
    // The custom shape is still chosen with no picture behind it.
    EXPECT_EQ(form->MousePointer(), Pointer::Custom);
}

}  // namespace
