/*
 * Wave-in calls are turned into per-handle capture streams. open() resolves the device to an ALSA
 * PCM name, has AlsaCaptureStream open it, and files the stream in streams_ under a fresh handle.
 * Every later call looks the handle up with find() and forwards to that stream, answering
 * MMSYSERR_INVALHANDLE for a handle it does not know. The text of the last failed open is kept in
 * openFailure_ until the next open.
 */
#include "platform/linux/AlsaWaveIn.h"

#include "platform/linux/AlsaCaptureStream.h"
#include "platform/linux/AlsaDeviceList.h"

namespace sonivell::platform::linux_ {

AlsaWaveIn::AlsaWaveIn(MessageWindows& windows) : windows_(windows) {}

AlsaWaveIn::~AlsaWaveIn() = default;

UInt AlsaWaveIn::getNumDevs() { return static_cast<UInt>(listAlsaCaptureDevices().size()); }

MmResult AlsaWaveIn::getDevCaps(UInt deviceId, WaveInCaps& caps) {
    const auto devices = listAlsaCaptureDevices();
    if (deviceId >= devices.size()) return MMSYSERR_BADDEVICEID;
    // Only the first 31 characters of the listed name are kept.
    caps.szPname = devices[deviceId].name.substr(0, 31);
    return MMSYSERR_NOERROR;
}

MmResult AlsaWaveIn::open(HWaveIn* handle, UInt deviceId, const WaveFormatEx& format, Hwnd callback, std::uintptr_t,
                          std::uint32_t flags) {
    // Cleared first, so openFailure() speaks only of this attempt; the stream's open fills it on
    // failure.
    openFailure_.clear();
    if (!handle) return MMSYSERR_INVALPARAM;
    *handle = 0;
    if (flags != CALLBACK_WINDOW && flags != CALLBACK_NULL) return MMSYSERR_INVALFLAG;
    if (flags == CALLBACK_WINDOW && !windows_.isWindow(callback)) return MMSYSERR_INVALPARAM;
    // WAVE_MAPPER becomes -1, the default device; any id without a PCM name yields an empty string
    // and is refused below.
    const std::string pcm = alsaPcmForDevice(deviceId == WAVE_MAPPER ? -1 : static_cast<int>(deviceId));
    if (pcm.empty()) return MMSYSERR_BADDEVICEID;

    // The handle is handed to the stream before it exists, but nextHandle_ only moves on success,
    // so a failed open uses up no handle: opens give 0x7000, then 0x7010, 0x7020.
    const HWaveIn h = nextHandle_;
    std::unique_ptr<AlsaCaptureStream> stream;
    const MmResult result =
        AlsaCaptureStream::open(pcm, format, windows_, callback, flags == CALLBACK_WINDOW, h, pcmRead_, stream,
                                openFailure_);
    if (result != MMSYSERR_NOERROR) return result;
    nextHandle_ += 0x10;
    streams_.emplace(h, std::move(stream));
    *handle = h;
    return MMSYSERR_NOERROR;
}

AlsaCaptureStream* AlsaWaveIn::find(HWaveIn handle) const {
    const auto it = streams_.find(handle);
    return it == streams_.end() ? nullptr : it->second.get();
}

MmResult AlsaWaveIn::prepareHeader(HWaveIn handle, WaveHdr* header, UInt size) {
    AlsaCaptureStream* stream = find(handle);
    if (!stream) return MMSYSERR_INVALHANDLE;
    // The size must match WAVEHDR_SIZE exactly; any other value is refused before the stream sees
    // the header.
    if (!header || size != WAVEHDR_SIZE) return MMSYSERR_INVALPARAM;
    return stream->prepareHeader(header);
}

MmResult AlsaWaveIn::unprepareHeader(HWaveIn handle, WaveHdr* header, UInt size) {
    AlsaCaptureStream* stream = find(handle);
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!header || size != WAVEHDR_SIZE) return MMSYSERR_INVALPARAM;
    return stream->unprepareHeader(header);
}

MmResult AlsaWaveIn::addBuffer(HWaveIn handle, WaveHdr* header, UInt size) {
    AlsaCaptureStream* stream = find(handle);
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!header || size != WAVEHDR_SIZE) return MMSYSERR_INVALPARAM;
    return stream->addBuffer(header);
}

MmResult AlsaWaveIn::start(HWaveIn handle) {
    AlsaCaptureStream* stream = find(handle);
    return stream ? stream->start() : MMSYSERR_INVALHANDLE;
}

MmResult AlsaWaveIn::stop(HWaveIn handle) {
    AlsaCaptureStream* stream = find(handle);
    return stream ? stream->stop() : MMSYSERR_INVALHANDLE;
}

MmResult AlsaWaveIn::reset(HWaveIn handle) {
    AlsaCaptureStream* stream = find(handle);
    return stream ? stream->reset() : MMSYSERR_INVALHANDLE;
}

MmResult AlsaWaveIn::setHandBackInterval(HWaveIn handle, std::chrono::milliseconds interval) {
    AlsaCaptureStream* stream = find(handle);
    return stream ? stream->setHandBackInterval(interval) : MMSYSERR_INVALHANDLE;
}

MmResult AlsaWaveIn::getPosition(HWaveIn handle, std::uint64_t& frames) {
    AlsaCaptureStream* stream = find(handle);
    if (!stream) return MMSYSERR_INVALHANDLE;
    frames = stream->position();
    return MMSYSERR_NOERROR;
}

MmResult AlsaWaveIn::close(HWaveIn handle) {
    const auto it = streams_.find(handle);
    if (it == streams_.end()) return MMSYSERR_INVALHANDLE;
    // A stream that still holds queued buffers is not closed; they must come back to the caller
    // first.
    if (it->second->hasQueuedBuffers()) return WAVERR_STILLPLAYING;
    // Called while the stream still exists, since erase destroys it.
    it->second->announceClose();
    streams_.erase(it);
    return MMSYSERR_NOERROR;
}

std::uint64_t AlsaWaveIn::xrunCount(HWaveIn handle) const {
    // An unknown handle reads as 0 overruns here and as not lost below.
    const AlsaCaptureStream* stream = find(handle);
    return stream ? stream->xrunCount() : 0;
}

bool AlsaWaveIn::deviceLost(HWaveIn handle) const {
    const AlsaCaptureStream* stream = find(handle);
    return stream && stream->deviceLost();
}

}  // namespace sonivell::platform::linux_
