#pragma once

#include <string>
#include <vector>

namespace sonivell::platform::linux_ {

// One capture device a user would choose from.
struct AlsaCaptureDevice {
    std::string name;  // readable, unique, at most 31 characters
    std::string pcm;   // the ALSA PCM name to open, e.g. "default"
};

// The capture devices in wave-in order (device identifier = index). The
// identifier -1 always means ALSA's "default" and is not part of the list.
std::vector<AlsaCaptureDevice> listAlsaCaptureDevices();

// The PCM to open for a wave-in device identifier; "" when there is none.
std::string alsaPcmForDevice(int deviceId);

}  // namespace sonivell::platform::linux_
