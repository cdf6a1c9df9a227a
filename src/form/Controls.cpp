/*
 * Reads, chooses and removes list items by their text through the ListControl interface alone.
 */
#include "form/Controls.h"

#include <vector>

namespace sonivell::form {

std::string ListText(const ListControl& list) {
    const int index = list.ListIndex();
    // An index the face reports out of range reads as no choice, the same as -1.
    return index < 0 || index >= list.ListCount() ? std::string() : list.List(index);
}

void ShowListText(ListControl& list, std::string_view text) {
    // The first exact match wins, so a duplicate further down is never chosen.
    for (int i = 0; i < list.ListCount(); ++i) {
        if (list.List(i) == text) {
            list.ShowListIndex(i);
            return;
        }
    }
}

void RemoveListText(ListControl& list, std::string_view text) {
    std::vector<std::string> kept;
    for (int i = 0; i < list.ListCount(); ++i) {
        if (list.List(i) != text) kept.push_back(list.List(i));
    }
    // When nothing matched, the list and its choice stay untouched; otherwise the list is rebuilt
    // from the kept items.
    if (static_cast<int>(kept.size()) == list.ListCount()) return;
    list.Clear();
    for (const std::string& item : kept) list.AddItem(item);
}

}  // namespace sonivell::form
