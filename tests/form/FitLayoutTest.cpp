#include <gtest/gtest.h>

#include <algorithm>

#include "form/FitLayout.h"

using sonivell::form::FitBox;
using sonivell::form::FitToText;

namespace {

// A window with two frames: a label and a list on one row, two check boxes
// on another, the second frame below the first.
std::vector<FitBox> form() {
    return {
        {"Form1", "", 0, 0, 300, 137},
        {"Frame2", "Form1", 8, 8, 284, 60},
        {"Frame2/title", "Frame2", 8, 0, 0, 16},
        {"lblDev", "Frame2", 16, 23, 50, 16},
        {"cboDev", "Frame2", 80, 20, 190, 23, 0, 0, 114},
        {"Frame6", "Form1", 8, 80, 284, 49},
        {"Check3", "Frame6", 16, 20, 150, 19},
        {"Check8", "Frame6", 176, 20, 100, 19},
    };
}

const FitBox& box(const std::vector<FitBox>& boxes, const std::string& name) {
    return *std::find_if(boxes.begin(), boxes.end(), [&](const FitBox& b) { return b.name == name; });
}

FitBox& box(std::vector<FitBox>& boxes, const std::string& name) {
    return *std::find_if(boxes.begin(), boxes.end(), [&](const FitBox& b) { return b.name == name; });
}

struct Place {
    int x, y, width, height;
    bool operator==(const Place&) const = default;
};

Place placeOf(const std::vector<FitBox>& boxes, const std::string& name) {
    const FitBox& b = box(boxes, name);
    return {b.x, b.y, b.width, b.height};
}

TEST(FitLayout, textThatFitsLeavesTheFormsPlaces) {
    std::vector<FitBox> boxes = form();
    box(boxes, "lblDev").neededWidth = 50;
    box(boxes, "Frame2/title").neededWidth = 60;
    FitToText(boxes);
    const std::vector<FitBox> designed = form();
    for (const FitBox& d : designed) {
        SCOPED_TRACE(d.name);
        if (d.name == "Frame2/title") continue;
        EXPECT_EQ(placeOf(boxes, d.name), placeOf(designed, d.name));
    }
}

// A wider label takes width from the list beside it, whose right edge stays;
// past what the list can spare, the list moves and the frame and window grow.
TEST(FitLayout, aWiderLabelTakesItsNeighboursSpareWidthThenPushesAndTheContainersGrow) {
    std::vector<FitBox> boxes = form();
    box(boxes, "lblDev").neededWidth = 70;
    FitToText(boxes);
    EXPECT_EQ(placeOf(boxes, "lblDev"), (Place{16, 23, 70, 16}));
    // The gap of 14 is kept up to 12; the list's right edge stays.
    EXPECT_EQ(placeOf(boxes, "cboDev"), (Place{98, 20, 172, 23}));
    EXPECT_EQ(placeOf(boxes, "Form1"), (Place{0, 0, 300, 137}));

    boxes = form();
    box(boxes, "lblDev").neededWidth = 200;
    FitToText(boxes);
    const FitBox& list = box(boxes, "cboDev");
    EXPECT_EQ(list.x, 16 + 200 + 12);
    EXPECT_EQ(list.width, 114);
    // The frame keeps its right margin (284 - 270 = 14, up to 12); the window its own.
    EXPECT_EQ(box(boxes, "Frame2").width, list.x + list.width + 12);
    EXPECT_EQ(box(boxes, "Form1").width, 8 + box(boxes, "Frame2").width + 8);
    EXPECT_EQ(placeOf(boxes, "Frame6"), placeOf(form(), "Frame6")) << "the frame below keeps its place";
}

// A list that shows words of its own (a number box's longest number) gives
// up only the width they leave spare, then moves.
TEST(FitLayout, aNeighbourKeepsTheWidthItsOwnTextNeeds) {
    std::vector<FitBox> boxes = form();
    box(boxes, "lblDev").neededWidth = 90;
    box(boxes, "cboDev").neededWidth = 180;
    FitToText(boxes);
    // Pushed by 16 + 90 + 12 - 80 = 38: 10 of it spare, the rest a move.
    EXPECT_EQ(placeOf(boxes, "cboDev"), (Place{118, 20, 180, 23}));
    EXPECT_EQ(box(boxes, "Frame2").width, 118 + 180 + 12);
}

// Larger fonts: a taller title moves what is under it, the frame grows, the
// frame below moves down and the window grows by as much.
TEST(FitLayout, tallerTextMovesWhatIsBelowAndTheWindowGrows) {
    std::vector<FitBox> boxes = form();
    box(boxes, "Frame2/title").neededWidth = 90;
    box(boxes, "Frame2/title").neededHeight = 24;
    box(boxes, "cboDev").neededHeight = 30;
    box(boxes, "Check3").neededWidth = 170;  // pushes its neighbour, which cannot shrink
    FitToText(boxes);
    EXPECT_EQ(box(boxes, "lblDev").y, 23 + 8);
    EXPECT_EQ(placeOf(boxes, "cboDev"), (Place{80, 28, 190, 30}));
    EXPECT_EQ(box(boxes, "Frame2").height, 28 + 30 + 12);
    EXPECT_EQ(box(boxes, "Frame6").y, 80 + (box(boxes, "Frame2").height - 60));
    EXPECT_EQ(box(boxes, "Form1").height, 137 + (box(boxes, "Frame2").height - 60));
    EXPECT_EQ(placeOf(boxes, "Check8"), (Place{16 + 170 + 10, 20, 100, 19}));
    EXPECT_EQ(box(boxes, "Frame6").width, 196 + 100 + 8);
}

}  // namespace
