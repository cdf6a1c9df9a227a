#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sonivell::platform::linux_ {

// One capture device a user would choose from.
struct AlsaCaptureDevice {
    std::string name;  // readable, unique, at most 31 characters
    std::string pcm;   // the ALSA PCM name to open, e.g. "default"
    std::string ctl;   // the ALSA control device of its mixer, e.g. "hw:CARD=PCH"
};

// Longest device name (the product-name record holds 32 characters with the
// terminating zero).
inline constexpr std::size_t kDeviceNameMax = 31;

// The capture devices in wave-in order (device identifier = index): the
// system's default device, the sound server's device while one answers, and
// the capture PCM of every card. The identifier -1 always means ALSA's
// "default" and is not part of the list.
//
// A call looks for devices again when the last look is more than a second
// old (filling a list asks for every name in turn). An identifier keeps
// naming the same device for the life of the process: new devices are added
// at the end, and a device that has gone keeps its place (opening it then
// fails), so a device picked from an earlier listing is never swapped for
// another.
std::vector<AlsaCaptureDevice> listAlsaCaptureDevices();

// The PCM to open for a wave-in device identifier; "" when there is none.
std::string alsaPcmForDevice(int deviceId);

// The control device that holds the mixer of a wave-in device identifier;
// "" when there is none.
std::string alsaCtlForDevice(int deviceId);

// While it lives, ALSA's own error reports (a missing plugin, a server that
// does not answer, a card that has gone) stay off stderr: probing for devices
// expects such failures. ALSA's reporter is process-wide: keep the scope
// short. Restores ALSA's default reporter.
class QuietAlsaErrors {
public:
    QuietAlsaErrors();
    ~QuietAlsaErrors();
    QuietAlsaErrors(const QuietAlsaErrors&) = delete;
    QuietAlsaErrors& operator=(const QuietAlsaErrors&) = delete;
};

// Naming rules, public for tests.
// A card's device name: the card's name, with the PCM's own name after a
// colon when `detail` is not empty; cut at a word boundary to at most
// kDeviceNameMax bytes, never inside a UTF-8 sequence.
std::string fitDeviceName(const std::string& card, const std::string& detail);
// `name`, or `name (2)`, `name (3)` ... (cut to fit) so that it differs from
// every name in `taken`.
std::string uniqueDeviceName(const std::string& name, const std::vector<std::string>& taken);

}  // namespace sonivell::platform::linux_
