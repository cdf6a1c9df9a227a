#pragma once

#include <string>

namespace sonivell::platform::win32 {

// The current user's security identifier as text ("S-1-5-21-..."): what
// tells two users of one machine apart in the names of shared objects.
// "" when it cannot be read.
[[nodiscard]] std::string currentUserSid();

}  // namespace sonivell::platform::win32
