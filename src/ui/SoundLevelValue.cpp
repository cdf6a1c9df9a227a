/*
 * Turns the stored sound-level text into a 32-bit whole number within given bounds. It trims
 * blanks and one leading '+', parses a double, rounds it, then checks the 32-bit range and then
 * the bounds, throwing a different exception for each failure.
 */
#include "ui/SoundLevelValue.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace sonivell {

std::int32_t SoundLevelValue(const std::string& text, std::int32_t minimum, std::int32_t maximum) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    const char* begin = text.data() + first;
    const char* end = text.data() + last;
    // std::from_chars takes a leading '-' but not '+', so the '+' is skipped here.
    if (begin != end && *begin == '+') ++begin;
    double number = 0;
    const auto [ptr, error] = std::from_chars(begin, end, number);
    // A ptr short of end rejects trailing text, as in "12dB".
    if (begin == end || ptr != end || error == std::errc::invalid_argument) {
        throw std::invalid_argument("Type mismatch: \"" + text + "\" is not a number");
    }
    const double value = std::nearbyint(number);  // the default rounding: half to even
    // The negated comparisons are false for NaN too, so a parsed "nan" also counts as overflow.
    if (error == std::errc::result_out_of_range || !(value >= std::numeric_limits<std::int32_t>::min()) ||
        !(value <= std::numeric_limits<std::int32_t>::max())) {
        throw std::overflow_error("Overflow: \"" + text + "\" does not fit 32 bits");
    }
    if (value < minimum || value > maximum) {
        throw std::out_of_range("Invalid property value: " + std::to_string(static_cast<std::int64_t>(value)) +
                                " is outside " + std::to_string(minimum) + " to " + std::to_string(maximum));
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace sonivell
