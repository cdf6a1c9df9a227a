#pragma once

#include <string>

namespace sonivell {

// The stored "Pre-roll" in seconds: a decimal number (blanks around it
// allowed) from 0 to 30. Throws std::invalid_argument for text that is no
// number and std::out_of_range for one outside 0..30; the message is the
// error report's description.
[[nodiscard]] double PreRollValue(const std::string& text);

// How a pre-roll is stored: the shortest text that reads back the same.
[[nodiscard]] std::string PreRollText(double seconds);

}  // namespace sonivell
