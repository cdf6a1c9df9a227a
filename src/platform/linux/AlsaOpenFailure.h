#pragma once

#include <string>

namespace sonivell::platform::linux_ {

// What ALSA's configuration offers a capture open that failed.
struct AlsaSetup {
    bool pulsePlugin = false;  // the "pulse" PCM is defined (libasound2-plugins)
};

// Why opening the capture PCM pcm failed with the negative error code error,
// in words a user can act on: the system's reason and what to try.
[[nodiscard]] std::string alsaOpenFailureText(const std::string& pcm, int error, const AlsaSetup& setup);

// The setup as ALSA's configuration files describe it now.
[[nodiscard]] AlsaSetup currentAlsaSetup();

}  // namespace sonivell::platform::linux_
