#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/SettingsStore.h"

namespace sonivell {

class MonitoringController;

// One of the limits a user sets on recordings: where it is stored, its
// range and the value that gives the program's behaviour without it.
struct RecordingLimit {
    std::string_view key;
    std::string_view what;  // for messages: "silence timeout"
    std::string_view unit;  // "seconds"
    double low;
    double high;
    double fallback;
};

inline constexpr RecordingLimit kSilenceTimeoutLimit{settings::kSilenceTimeout, "silence timeout", "seconds", 1, 600,
                                                     5};
inline constexpr RecordingLimit kMinimumSoundLimit{settings::kMinimumSound, "minimum sound", "seconds", 0, 60, 0};
inline constexpr RecordingLimit kMaximumLengthLimit{settings::kMaximumLength, "maximum length", "minutes", 0, 1440, 0};
inline constexpr RecordingLimit kKeepFreeLimit{settings::kKeepFree, "free space to keep", "GB", 0, 1000, 0};

// A limit's value from text: a decimal number (blanks around it and one
// leading '+' allowed) within its range. Throws std::invalid_argument for
// text that is no number and std::out_of_range for one outside the range;
// the message says which.
[[nodiscard]] double RecordingLimitValue(const RecordingLimit& limit, const std::string& text);

// The stored value of a limit; one that cannot be used is told (what it was
// and why) and the fallback used.
[[nodiscard]] double StoredRecordingLimit(const SettingsStore& settings, const RecordingLimit& limit,
                                          const std::function<void(const std::string&)>& tell);

// Every stored limit set on the controller, for the recorders without a
// window.
void ApplyStoredRecordingLimits(MonitoringController& controller, const SettingsStore& settings,
                                const std::function<void(const std::string&)>& tell);

}  // namespace sonivell
