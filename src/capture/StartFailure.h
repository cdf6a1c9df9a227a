#pragma once

#include <string>

#include "platform/Types.h"

namespace sonivell {

// Why a capture could not start, for the user: the device, the system's
// reason and what to try. device: the device's name, or empty for the
// default input; reason: the system's own words (WaveIn::openFailure), or
// empty to say what the result code means.
[[nodiscard]] std::string StartFailureText(const std::string& device, platform::MmResult result,
                                           const std::string& reason);

}  // namespace sonivell
