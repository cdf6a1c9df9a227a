/*
 * Trims leading and trailing whitespace, then one '+'. It returns a view into text, so the
 * caller's string must outlive the result: " +12 " gives "12".
 */
#include "form/StoredNumber.h"

#include <cctype>

namespace sonivell {

std::string_view StoredNumberText(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    if (first < last && text[first] == '+') ++first;
    return std::string_view(text).substr(first, last - first);
}

}  // namespace sonivell
