/*
 * Turns a failed capture start into one sentence for the user: the device, quoted or called the
 * default input, then the system's reason or a plain reading of the result code.
 */
#include "capture/StartFailure.h"

#include "platform/Types.h"

namespace sonivell {

namespace {

std::string resultText(platform::MmResult result) {
    using namespace platform;
    switch (result) {
        case MMSYSERR_ALLOCATED: return "the device is in use by another program";
        case MMSYSERR_BADDEVICEID:
        case MMSYSERR_NODRIVER: return "the device is not there: is it plugged in, and a sound server running?";
        case MMSYSERR_NOMEM: return "not enough memory";
        case WAVERR_BADFORMAT:
            return "the device refuses the recording format (16-bit PCM at this rate and channel count): choose "
                   "another device";
        // Any other code is reported by its number.
        default: return "the system refused it (error " + std::to_string(result) + ")";
    }
}

}  // namespace

std::string StartFailureText(const std::string& device, platform::MmResult result, const std::string& reason) {
    const std::string where = device.empty() ? std::string("the default input") : "\"" + device + "\"";
    // A non-empty reason always wins over the code's text.
    return "Could not start monitoring " + where + ": " + (reason.empty() ? resultText(result) : reason);
}

}  // namespace sonivell
