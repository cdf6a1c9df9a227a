#pragma once

#include <functional>
#include <string>

#include "common/SettingsStore.h"

namespace sonivell {

// The stored "Pre-roll" in seconds: a decimal number (blanks around it
// allowed) from 0 to 30. Throws std::invalid_argument for text that is no
// number and std::out_of_range for one outside 0..30; the message is the
// error report's description.
[[nodiscard]] double PreRollValue(const std::string& text);

// How a pre-roll is stored: the shortest text that reads back the same.
[[nodiscard]] std::string PreRollText(double seconds);

// The stored "Pre-roll" for the recorders without a window: one that cannot
// be used is told (what it was and why) and none used.
[[nodiscard]] double StoredPreRoll(const SettingsStore& settings, const std::function<void(const std::string&)>& tell);

}  // namespace sonivell
