#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/SettingsStore.h"

namespace sonivell {

// The stored "Sound Level" as the threshold slider takes it: a decimal
// number with optional blanks around it and an optional '+', a fraction
// rounded half to even as a conversion to a whole number does ("12.5" gives
// 12). Throws std::invalid_argument for text that is no number,
// std::overflow_error for one beyond 32 bits and std::out_of_range for one
// outside minimum..maximum; the message is the error report's description.
[[nodiscard]] std::int32_t SoundLevelValue(const std::string& text, std::int32_t minimum, std::int32_t maximum);

// The stored "Sound Level" for the recorders without a window (0 to 65535):
// one that cannot be used is told (what it was, why, what is used instead)
// and the default used.
[[nodiscard]] std::int32_t StoredSoundLevel(const SettingsStore& settings,
                                            const std::function<void(const std::string&)>& tell);

}  // namespace sonivell
