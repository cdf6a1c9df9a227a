#include "form/FitLayout.h"

#include <algorithm>
#include <functional>
#include <map>

namespace sonivell::form {

namespace {

struct Place {
    int x, y, width, height;
    [[nodiscard]] int right() const { return x + width; }
    [[nodiscard]] int bottom() const { return y + height; }
};

bool overlap(int a0, int a1, int b0, int b1) { return a0 < b1 && b0 < a1; }

// Neighbours keep their designed distance, but no more than this: a box
// the form left empty room beside may use it.
constexpr int kLargestGap = 12;

int gapBetween(int designedEnd, int designedStart) { return std::clamp(designedStart - designedEnd, 0, kLargestGap); }

// Lays out the children of one container; returns the size it needs.
void fitChildren(std::vector<FitBox*>& children, const std::vector<Place>& designed) {
    const std::size_t n = children.size();
    for (FitBox* box : children) {
        box->width = std::max(box->width, box->neededWidth);
        box->height = std::max(box->height, box->neededHeight);
    }
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;

    // Left to right: a box that ran into its right neighbour on the same
    // row pushes it, keeping the designed gap; a neighbour that can spare
    // width shrinks instead of moving its right edge.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return designed[a].x < designed[b].x; });
    for (std::size_t i = 0; i < n; ++i) {
        FitBox& b = *children[order[i]];
        const Place& db = designed[order[i]];
        int shift = 0;
        for (std::size_t j = 0; j < i; ++j) {
            const FitBox& a = *children[order[j]];
            const Place& da = designed[order[j]];
            if (da.right() > db.x || !overlap(da.y, da.bottom(), db.y, db.bottom())) continue;
            shift = std::max(shift, a.x + a.width + gapBetween(da.right(), db.x) - b.x);
        }
        if (shift <= 0) continue;
        // What its own text needs it keeps.
        const int spare = b.minimumWidth > 0 ? std::max(0, b.width - std::max(b.minimumWidth, b.neededWidth)) : 0;
        const int shrink = std::min(spare, shift);
        b.x += shift;
        b.width -= shrink;
    }
    // Top to bottom: the same for boxes below one that grew taller.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return designed[a].y < designed[b].y; });
    for (std::size_t i = 0; i < n; ++i) {
        FitBox& b = *children[order[i]];
        const Place& db = designed[order[i]];
        int shift = 0;
        for (std::size_t j = 0; j < i; ++j) {
            const FitBox& a = *children[order[j]];
            const Place& da = designed[order[j]];
            if (da.bottom() > db.y) continue;
            // Below a box it was under, or under anything that moved right into its way.
            if (!overlap(da.x, da.right(), db.x, db.right()) && !overlap(a.x, a.x + a.width, b.x, b.x + b.width)) {
                continue;
            }
            shift = std::max(shift, a.y + a.height + gapBetween(da.bottom(), db.y) - b.y);
        }
        if (shift > 0) b.y += shift;
    }
}

}  // namespace

void FitToText(std::vector<FitBox>& boxes) {
    std::map<std::string, std::vector<std::size_t>> children;
    std::map<std::string, std::size_t> byName;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        byName[boxes[i].name] = i;
        if (!boxes[i].parent.empty()) children[boxes[i].parent].push_back(i);
    }
    std::vector<Place> designed;
    designed.reserve(boxes.size());
    for (const FitBox& b : boxes) designed.push_back({b.x, b.y, b.width, b.height});

    // Depth first: a container is fitted after everything in it.
    std::function<void(std::size_t)> fit = [&](std::size_t index) {
        const auto found = children.find(boxes[index].name);
        if (found == children.end()) return;
        std::vector<FitBox*> kids;
        std::vector<Place> places;
        for (const std::size_t k : found->second) {
            fit(k);
            kids.push_back(&boxes[k]);
            places.push_back(designed[k]);
        }
        fitChildren(kids, places);
        // The container keeps its designed margins around what it holds (up
        // to the largest gap: room it had to spare is used first).
        FitBox& container = boxes[index];
        const Place& own = designed[index];
        for (std::size_t k = 0; k < kids.size(); ++k) {
            const Place& d = places[k];
            const int rightMargin = gapBetween(d.right(), own.width);
            const int bottomMargin = gapBetween(d.bottom(), own.height);
            container.neededWidth =
                std::max({container.neededWidth, container.width, kids[k]->x + kids[k]->width + rightMargin});
            container.neededHeight =
                std::max({container.neededHeight, container.height, kids[k]->y + kids[k]->height + bottomMargin});
        }
    };
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i].parent.empty() || byName.find(boxes[i].parent) == byName.end()) fit(i);
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i].parent.empty()) {
            boxes[i].width = std::max(boxes[i].width, boxes[i].neededWidth);
            boxes[i].height = std::max(boxes[i].height, boxes[i].neededHeight);
        }
    }
}

}  // namespace sonivell::form
