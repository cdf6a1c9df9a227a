/*
 * Turns a limit's text into a checked number, reads the stored limits with a fallback for unusable
 * ones, and sets all four limits on the controller.
 */
#include "monitor/RecordingLimits.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "monitor/MonitoringController.h"

namespace sonivell {

namespace {

std::string numberText(double value) {
    char text[32];
    // %g writes short text: 600 gives "600" and 0.5 gives "0.5".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

double RecordingLimitValue(const RecordingLimit& limit, const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    // from_chars does not accept '+', so one is skipped here; "+-5" still fails.
    if (first < last && text[first] == '+') ++first;
    const char* begin = text.data() + first;
    const char* end = text.data() + last;
    double value = 0;
    // Fixed notation only: "nan", "inf" and hex are no amount.
    const auto [ptr, error] = std::from_chars(begin, end, value, std::chars_format::fixed);
    // Empty text, text with something left over such as "5s", and text with no number are type
    // mismatches.
    if (begin == end || ptr != end || error == std::errc::invalid_argument) {
        throw std::invalid_argument("Type mismatch: \"" + text + "\" is not a number");
    }
    // A value that is too large for a double, or one outside the range, is a range error; "0.5"
    // for the silence timeout gives "... of \"0.5\" seconds is outside 1 to 600".
    if (error == std::errc::result_out_of_range || !(value >= limit.low) || !(value <= limit.high)) {
        throw std::out_of_range("Invalid property value: a " + std::string(limit.what) + " of \"" + text + "\" " +
                                std::string(limit.unit) + " is outside " + numberText(limit.low) + " to " +
                                numberText(limit.high));
    }
    return value;
}

double StoredRecordingLimit(const SettingsStore& settings, const RecordingLimit& limit,
                            const std::function<void(const std::string&)>& tell) {
    // A missing setting gives the fallback's own text, which parses.
    const std::string stored = GetSetting(settings, limit.key, numberText(limit.fallback));
    try {
        return RecordingLimitValue(limit, stored);
    } catch (const std::exception& e) {
        tell("the stored " + std::string(limit.what) + " \"" + stored + "\" is unusable (" + e.what() + "); using " +
             numberText(limit.fallback) + " " + std::string(limit.unit));
        return limit.fallback;
    }
}

void ApplyStoredRecordingLimits(MonitoringController& controller, const SettingsStore& settings,
                                const std::function<void(const std::string&)>& tell) {
    // Each value passed in lies within a range equal to the controller's own limit constants, so
    // these setters get no value they reject.
    controller.SetSilenceTimeout(StoredRecordingLimit(settings, kSilenceTimeoutLimit, tell));
    controller.SetMinimumSound(StoredRecordingLimit(settings, kMinimumSoundLimit, tell));
    controller.SetMaximumLength(StoredRecordingLimit(settings, kMaximumLengthLimit, tell));
    controller.SetKeepFree(StoredRecordingLimit(settings, kKeepFreeLimit, tell));
}

}  // namespace sonivell
