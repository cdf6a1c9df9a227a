/*
 * Parses, formats and loads the stored pre-roll in seconds. PreRollValue parses StoredNumberText's
 * view of the text and throws on bad input. StoredPreRoll catches those errors, passes a message
 * to tell, and falls back to 0.
 */
#include "form/PreRollValue.h"

#include <array>
#include <charconv>
#include <stdexcept>

#include "monitor/MonitoringController.h"
#include "form/StoredNumber.h"

namespace sonivell {

double PreRollValue(const std::string& text) {
    const std::string_view digits = StoredNumberText(text);
    const char* begin = digits.data();
    const char* end = digits.data() + digits.size();
    double seconds = 0;
    // Fixed notation only: "nan", "inf" and hex are no number of seconds.
    const auto [ptr, error] = std::from_chars(begin, end, seconds, std::chars_format::fixed);
    // Empty text, trailing characters such as "5s", or no digits count as a type mismatch.
    if (begin == end || ptr != end || error == std::errc::invalid_argument) {
        throw std::invalid_argument("Type mismatch: \"" + text + "\" is not a number");
    }
    // The negated tests also reject NaN.
    if (error == std::errc::result_out_of_range || !(seconds >= 0) ||
        !(seconds <= MonitoringController::kPreRollLimitSeconds)) {
        throw std::out_of_range("Invalid property value: a pre-roll of \"" + text + "\" seconds is outside 0 to 30");
    }
    return seconds;
}

std::string PreRollText(double seconds) {
    std::array<char, 32> buffer{};
    // With no format given, to_chars writes the shortest text that reads back the same value, such
    // as "2.5".
    const auto [ptr, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds);
    return error == std::errc() ? std::string(buffer.data(), ptr) : std::string("0");
}

double StoredPreRoll(const SettingsStore& settings, const std::function<void(const std::string&)>& tell) {
    const std::string stored = GetSetting(settings, settings::kPreRoll, "0");
    try {
        return PreRollValue(stored);
    } catch (const std::exception& e) {
        tell("the stored pre-roll \"" + stored + "\" is unusable (" + e.what() + "); using none");
        return 0;
    }
}

}  // namespace sonivell
