#include "platform/linux/AlsaOpenFailure.h"

#include <alsa/asoundlib.h>

#include <cerrno>

namespace sonivell::platform::linux_ {

std::string alsaOpenFailureText(const std::string& pcm, int error, const AlsaSetup& setup) {
    const std::string reason = snd_strerror(error);
    switch (-error) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
            // "default" reaches the sound server only through the pulse
            // plugin, and only while a server runs when ALSA reads its
            // configuration; without the plugin it is the first sound card.
            if (pcm == "default" && setup.pulsePlugin) {
                return "no sound server answered: is PulseAudio or PipeWire running?";
            }
            if (pcm == "default") return "ALSA has no 'default' device: install libasound2-plugins";
            return "ALSA has no device '" + pcm + "' (" + reason + "): choose another device";
        case ECONNREFUSED:
        case EHOSTDOWN:
        case ECONNRESET:
        case EPIPE:
            return "no sound server answered: is PulseAudio or PipeWire running?";
        case EBUSY: return "the device is in use by another program (" + reason + ")";
        case EACCES:
        case EPERM: return "no permission to open the device (" + reason + "): is the user in the 'audio' group?";
        default: return "ALSA could not open '" + pcm + "': " + reason;
    }
}

AlsaSetup currentAlsaSetup() {
    AlsaSetup setup;
    snd_config_t* top = nullptr;
    snd_config_update_t* files = nullptr;
    // A private reading: the process's own tree stays as it was.
    if (snd_config_update_r(&top, &files, nullptr) < 0) return setup;
    snd_config_t* node = nullptr;
    setup.pulsePlugin = snd_config_search(top, "pcm.pulse", &node) >= 0;
    snd_config_delete(top);
    if (files) snd_config_update_free(files);
    return setup;
}

}  // namespace sonivell::platform::linux_
