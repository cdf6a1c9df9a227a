#pragma once

#include <cstdint>
#include <string>

namespace sonivell {

// The stored "Sound Level" as the threshold slider takes it: a decimal
// number with optional blanks around it and an optional '+', a fraction
// rounded half to even as a conversion to a whole number does ("12.5" gives
// 12). Throws std::invalid_argument for text that is no number,
// std::overflow_error for one beyond 32 bits and std::out_of_range for one
// outside minimum..maximum; the message is the error report's description.
[[nodiscard]] std::int32_t SoundLevelValue(const std::string& text, std::int32_t minimum, std::int32_t maximum);

}  // namespace sonivell
