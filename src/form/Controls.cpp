#include "form/Controls.h"

namespace sonivell::form {

std::string ListText(const ListControl& list) {
    const int index = list.ListIndex();
    return index < 0 || index >= list.ListCount() ? std::string() : list.List(index);
}

void ShowListText(ListControl& list, std::string_view text) {
    for (int i = 0; i < list.ListCount(); ++i) {
        if (list.List(i) == text) {
            list.ShowListIndex(i);
            return;
        }
    }
}

}  // namespace sonivell::form
