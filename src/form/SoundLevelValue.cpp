/*
 * Turns stored threshold text into a whole number. StoredNumberText trims the text, from_chars
 * reads it as a double and nearbyint rounds it. Three checks then throw, in order: for text that
 * is no number, for a value beyond 32 bits and for one outside the given range. StoredSoundLevel
 * runs that parse on the setting and, on any throw, reports the text and the reason through tell
 * and uses the default.
 */
#include "form/SoundLevelValue.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "form/StoredNumber.h"

namespace sonivell {

std::int32_t SoundLevelValue(const std::string& text, std::int32_t minimum, std::int32_t maximum) {
    const std::string_view digits = StoredNumberText(text);
    const char* begin = digits.data();
    const char* end = digits.data() + digits.size();
    double number = 0;
    const auto [ptr, error] = std::from_chars(begin, end, number);
    // Requiring ptr == end rejects trailing text, so "12abc" is a type mismatch and not 12. An
    // empty view left after trimming fails begin == end.
    if (begin == end || ptr != end || error == std::errc::invalid_argument) {
        throw std::invalid_argument("Type mismatch: \"" + text + "\" is not a number");
    }
    const double value = std::nearbyint(number);  // the default rounding: half to even
    // The negated comparisons also reject NaN, because every comparison with it is false. "inf"
    // fails the upper bound.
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

std::int32_t StoredSoundLevel(const SettingsStore& settings, const std::function<void(const std::string&)>& tell) {
    const std::string stored =
        GetSetting(settings, settings::kSoundLevel, std::to_string(settings::kSoundLevelDefault));
    try {
        return SoundLevelValue(stored, 0, 65535);
    } catch (const std::exception& e) {
        tell("the stored threshold \"" + stored + "\" is unusable (" + e.what() + "); using " +
             std::to_string(settings::kSoundLevelDefault));
        return settings::kSoundLevelDefault;
    }
}

}  // namespace sonivell
