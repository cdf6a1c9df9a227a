#include "platform/linux/AlsaDeviceList.h"

namespace sonivell::platform::linux_ {

// First version: the system's default device only.
std::vector<AlsaCaptureDevice> listAlsaCaptureDevices() { return {{"Default", "default"}}; }

std::string alsaPcmForDevice(int deviceId) {
    if (deviceId == -1) return "default";
    const auto devices = listAlsaCaptureDevices();
    if (deviceId < 0 || deviceId >= static_cast<int>(devices.size())) return {};
    return devices[static_cast<std::size_t>(deviceId)].pcm;
}

}  // namespace sonivell::platform::linux_
