#pragma once

#include <string>
#include <string_view>

namespace sonivell {

// The number part of a stored numeric setting: the text without the blanks
// around it and without one leading '+'. Empty when nothing is left.
[[nodiscard]] std::string_view StoredNumberText(const std::string& text);

}  // namespace sonivell
