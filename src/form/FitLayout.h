#pragma once

#include <string>
#include <vector>

// Room for the text: the form's places are the starting point, and a
// control whose text needs more (a wider font, larger fonts) takes it. What
// lies to its right or below moves along, a list, text box or slider beside
// it gives up some of its own width first, and containers (frames, the
// window) grow to hold what they hold. Every face measures its own text
// and hands the boxes here.
namespace sonivell::form {

struct FitBox {
    std::string name;
    std::string parent;  // empty: the window itself
    int x = 0, y = 0, width = 0, height = 0;  // in the parent, from the form
    int neededWidth = 0, neededHeight = 0;    // what its text needs; 0: what it has
    // May give up width to a neighbour on its left, down to this (0: none)
    // and never below what its own text needs.
    int minimumWidth = 0;
};

// Grows the boxes in place: children before their containers, the window
// (the box without a parent) last. Gaps between neighbours and the margins
// of containers stay as the form has them, up to 12: more than that is room
// to spare, used before anything grows.
void FitToText(std::vector<FitBox>& boxes);

}  // namespace sonivell::form
