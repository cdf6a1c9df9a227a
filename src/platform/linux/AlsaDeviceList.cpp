#include "platform/linux/AlsaDeviceList.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

namespace sonivell::platform::linux_ {

namespace {

constexpr const char* kDefaultName = "Default";
constexpr const char* kSoundServerName = "PulseAudio Sound Server";

// Shorter card prefixes than this read worse than cutting the whole name.
constexpr std::size_t kShortestCardPrefix = 8;

// The end of the longest prefix of at most `max` bytes that does not split a
// UTF-8 sequence.
std::size_t utf8Boundary(const std::string& text, std::size_t max) {
    if (text.size() <= max) return text.size();
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

// Cuts text to at most `max` bytes, preferring the last word boundary in the
// second half, and drops trailing separators.
std::string cutName(const std::string& text, std::size_t max) {
    if (text.size() <= max) return text;
    std::size_t end = utf8Boundary(text, max);
    if (text[end] != ' ') {
        const std::size_t space = text.rfind(' ', end);
        if (space != std::string::npos && space >= max / 2) end = space;
    }
    std::string cut = text.substr(0, end);
    while (!cut.empty() && (cut.back() == ' ' || cut.back() == ':' || cut.back() == ',' || cut.back() == '-')) {
        cut.pop_back();
    }
    return cut;
}

void quietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

struct CtlCloser {
    void operator()(snd_ctl_t* ctl) const { snd_ctl_close(ctl); }
};
using CtlPtr = std::unique_ptr<snd_ctl_t, CtlCloser>;

CtlPtr openCtl(const std::string& name) {
    snd_ctl_t* ctl = nullptr;
    if (snd_ctl_open(&ctl, name.c_str(), 0) < 0) return nullptr;
    return CtlPtr(ctl);
}

// The sound server's device is there when ALSA's pulse plugin is installed
// and a server answers it.
bool soundServerAnswers() { return openCtl("pulse") != nullptr; }

struct Found {
    std::string card;    // readable card name
    std::string detail;  // the PCM's name when the card has several
    std::string pcm;
    std::string ctl;
};

// The capture PCMs of every card, named by card id so that a number that a
// later card takes over never points at a different device.
std::vector<Found> cardCaptureDevices() {
    std::vector<Found> found;
    int card = -1;
    while (snd_card_next(&card) >= 0 && card >= 0) {
        CtlPtr ctl = openCtl("hw:" + std::to_string(card));
        if (!ctl) continue;
        snd_ctl_card_info_t* cardInfo = nullptr;
        snd_ctl_card_info_alloca(&cardInfo);
        if (snd_ctl_card_info(ctl.get(), cardInfo) < 0) continue;
        const std::string id = snd_ctl_card_info_get_id(cardInfo);
        const std::string cardName = snd_ctl_card_info_get_name(cardInfo);

        std::vector<Found> ofCard;
        int device = -1;
        while (snd_ctl_pcm_next_device(ctl.get(), &device) >= 0 && device >= 0) {
            snd_pcm_info_t* pcmInfo = nullptr;
            snd_pcm_info_alloca(&pcmInfo);
            snd_pcm_info_set_device(pcmInfo, static_cast<unsigned>(device));
            snd_pcm_info_set_subdevice(pcmInfo, 0);
            snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_CAPTURE);
            if (snd_ctl_pcm_info(ctl.get(), pcmInfo) < 0) continue;  // no capture on this device
            Found f;
            f.card = cardName.empty() ? id : cardName;
            f.detail = snd_pcm_info_get_name(pcmInfo);
            if (f.detail.empty()) f.detail = "device " + std::to_string(device);
            f.pcm = "plughw:CARD=" + id + ",DEV=" + std::to_string(device);
            f.ctl = "hw:CARD=" + id;
            ofCard.push_back(std::move(f));
        }
        // A card with one capture device is called by the card's name alone.
        if (ofCard.size() == 1) ofCard.front().detail.clear();
        for (auto& f : ofCard) found.push_back(std::move(f));
    }
    return found;
}

// The devices handed out so far, in identifier order. Guarded: the capture
// thread's owner may ask for a PCM while the GUI lists devices.
std::mutex registryMutex;
std::vector<AlsaCaptureDevice> registry;
std::chrono::steady_clock::time_point lastLook;

// Filling a device list asks for every name in turn; one look serves them all.
constexpr auto kLookAgainAfter = std::chrono::seconds(1);

void addIfNew(const std::string& name, const std::string& pcm, const std::string& ctl) {
    const bool known = std::any_of(registry.begin(), registry.end(),
                                   [&](const AlsaCaptureDevice& d) { return d.pcm == pcm; });
    if (known) return;
    std::vector<std::string> taken;
    taken.reserve(registry.size());
    for (const auto& d : registry) taken.push_back(d.name);
    registry.push_back({uniqueDeviceName(name, taken), pcm, ctl});
}

// Looks for devices and adds the new ones; the caller holds the mutex.
void refreshLocked() {
    const auto now = std::chrono::steady_clock::now();
    if (!registry.empty() && now - lastLook < kLookAgainAfter) return;
    lastLook = now;
    QuietAlsaErrors quiet;
    addIfNew(kDefaultName, "default", "default");
    if (soundServerAnswers()) addIfNew(kSoundServerName, "pulse", "pulse");
    for (const Found& f : cardCaptureDevices()) addIfNew(fitDeviceName(f.card, f.detail), f.pcm, f.ctl);
}

const AlsaCaptureDevice* deviceLocked(int deviceId) {
    if (registry.empty()) refreshLocked();
    if (deviceId < 0 || deviceId >= static_cast<int>(registry.size())) return nullptr;
    return &registry[static_cast<std::size_t>(deviceId)];
}

}  // namespace

QuietAlsaErrors::QuietAlsaErrors() { snd_lib_error_set_handler(&quietAlsaErrors); }
QuietAlsaErrors::~QuietAlsaErrors() { snd_lib_error_set_handler(nullptr); }

std::string fitDeviceName(const std::string& card, const std::string& detail) {
    if (detail.empty()) return cutName(card, kDeviceNameMax);
    const std::string full = card + ": " + detail;
    if (full.size() <= kDeviceNameMax) return full;
    // The PCM's name tells the card's devices apart: keep it whole and
    // shorten the card's name while enough of it stays readable.
    if (detail.size() + 2 + kShortestCardPrefix <= kDeviceNameMax) {
        const std::string prefix = cutName(card, kDeviceNameMax - 2 - detail.size());
        if (!prefix.empty()) return prefix + ": " + detail;
    }
    return cutName(full, kDeviceNameMax);
}

std::string uniqueDeviceName(const std::string& name, const std::vector<std::string>& taken) {
    auto isTaken = [&](const std::string& candidate) {
        return std::find(taken.begin(), taken.end(), candidate) != taken.end();
    };
    std::string base = cutName(name, kDeviceNameMax);
    if (base.empty()) base = "Device";
    if (!isTaken(base)) return base;
    for (std::size_t n = 2;; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        std::string stem = base.substr(0, utf8Boundary(base, kDeviceNameMax - suffix.size()));
        while (!stem.empty() && stem.back() == ' ') stem.pop_back();
        const std::string candidate = stem + suffix;
        if (!isTaken(candidate)) return candidate;
    }
}

std::vector<AlsaCaptureDevice> listAlsaCaptureDevices() {
    std::lock_guard lock(registryMutex);
    refreshLocked();
    return registry;
}

std::string alsaPcmForDevice(int deviceId) {
    if (deviceId == -1) return "default";
    std::lock_guard lock(registryMutex);
    const AlsaCaptureDevice* device = deviceLocked(deviceId);
    return device != nullptr ? device->pcm : std::string{};
}

std::string alsaCtlForDevice(int deviceId) {
    if (deviceId == -1) return "default";
    std::lock_guard lock(registryMutex);
    const AlsaCaptureDevice* device = deviceLocked(deviceId);
    return device != nullptr ? device->ctl : std::string{};
}

}  // namespace sonivell::platform::linux_
