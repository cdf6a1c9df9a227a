/*
 * Simulates wave-in capture on the virtual clock of SimEventLoop. Each recorded public call starts
 * in begin, which logs it and applies any scripted failure, and ends in finish, which stores the
 * result in that log entry. An open Device keeps a queue of the caller's headers, and its frame
 * position is worked out from elapsed loop time and the sample rate. scheduleHead sets one pending
 * event for the moment the head buffer is full. When it fires, completeHead returns the head
 * through returnHead, which fills it via fill, and schedules the next one. Notifications reach the
 * callback window as posted messages.
 */
#include "platform/sim/SimWaveIn.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace sonivell::platform::sim {

using std::chrono::microseconds;

namespace {

// Builds the value from four bytes, least significant first, the byte order RIFF files use.
std::uint32_t readLe32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t readLe16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Accepts only 16-bit PCM whose derived fields agree. For 2 channels at 44100 Hz, nBlockAlign must
// be 4 and nAvgBytesPerSec must be 176400.
bool validPcm16(const WaveFormatEx& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && f.wBitsPerSample == 16 && f.nChannels >= 1 &&
           f.nSamplesPerSec >= 1 && f.nBlockAlign == f.nChannels * 2 &&
           f.nAvgBytesPerSec == static_cast<std::uint64_t>(f.nBlockAlign) * f.nSamplesPerSec;
}

}  // namespace

SimWaveIn::SimWaveIn(SimEventLoop& loop, MessageWindows& windows) : loop_(loop), windows_(windows) {}

SimWaveIn::~SimWaveIn() {
    // Only the pending timers are cancelled; queued headers and their flags are left as they are.
    for (auto& [handle, device] : open_) cancelPending(device);
}

// ---- call bookkeeping ----

MmResult SimWaveIn::begin(Call call, HWaveIn handle, const WaveHdr* header, UInt deviceId) {
    // dwUser is copied now because the caller may change the header after the call.
    CallRecord record{call, handle, header, header ? header->dwUser : 0, deviceId, MMSYSERR_NOERROR};
    if (logCalls_) {
        calls_.push_back(record);
    } else {
        lastCall_ = record;
    }
    // Every call of a kind is counted, whether logged or failed or not, so an nth failure matches
    // the caller's own sequence of calls.
    const int count = ++callCounts_[call];
    const auto [first, last] = failures_.equal_range(call);
    for (auto it = first; it != last; ++it) {
        // A failure applies when it is an always entry or its target count is reached. If several
        // match one kind, the first inserted wins, because equal keys keep insertion order in a
        // multimap.
        if (it->second.at == 0 || it->second.at == count) return it->second.result;
    }
    return MMSYSERR_NOERROR;
}

MmResult SimWaveIn::finish(MmResult result) {
    (logCalls_ ? calls_.back() : lastCall_).result = result;
    return result;
}

void SimWaveIn::failCall(Call call, int nth, MmResult result) {
    // The target is the current count plus nth, and an nth below 1 counts as 1. For example, after
    // 4 Open calls, failCall(Open, 2) makes the 6th Open fail.
    failures_.emplace(call, Failure{callCounts_[call] + std::max(nth, 1), result});
}

// A target of 0 is the value begin treats as failing every call.
void SimWaveIn::failAlways(Call call, MmResult result) { failures_.emplace(call, Failure{0, result}); }

void SimWaveIn::clearFailures() { failures_.clear(); }

SimWaveIn::Device* SimWaveIn::find(HWaveIn handle) {
    const auto it = open_.find(handle);
    return it == open_.end() ? nullptr : &it->second;
}

// ---- the calls ----

UInt SimWaveIn::getNumDevs() {
    // A scripted failure shows up as zero devices, since this call returns a count, not an
    // MmResult.
    if (begin(Call::GetNumDevs, 0, nullptr) != MMSYSERR_NOERROR) return finish(0);
    // The count passes through finish as an MmResult, so it is logged like the other results.
    return static_cast<UInt>(finish(static_cast<MmResult>(devices_.size())));
}

MmResult SimWaveIn::getDevCaps(UInt deviceId, WaveInCaps& caps) {
    if (const MmResult r = begin(Call::GetDevCaps, 0, nullptr, deviceId)) return finish(r);
    if (deviceId >= devices_.size()) return finish(MMSYSERR_BADDEVICEID);
    // Names longer than 31 characters are cut to their first 31.
    caps.szPname = devices_[deviceId].substr(0, 31);
    return finish(MMSYSERR_NOERROR);
}

MmResult SimWaveIn::open(HWaveIn* handle, UInt deviceId, const WaveFormatEx& format, Hwnd callback, std::uintptr_t,
                         std::uint32_t flags) {
    // The caller's handle is cleared first, so it reads 0 on every failure path below.
    if (handle) *handle = 0;
    // Treated as failed until the end; openFailure() returns the scripted reason only while this
    // is true.
    openFailed_ = true;
    if (const MmResult r = begin(Call::Open, 0, nullptr, deviceId)) return finish(r);
    if (!handle) return finish(MMSYSERR_INVALPARAM);
    if (flags != CALLBACK_WINDOW && flags != CALLBACK_NULL) return finish(MMSYSERR_INVALFLAG);
    if (flags == CALLBACK_WINDOW && !windows_.isWindow(callback)) return finish(MMSYSERR_INVALPARAM);
    // WAVE_MAPPER skips the range check. The only device check it then gets is the empty-list test
    // on the next line.
    if (deviceId != WAVE_MAPPER && deviceId >= devices_.size()) return finish(MMSYSERR_BADDEVICEID);
    if (!present_ || devices_.empty()) return finish(MMSYSERR_NODRIVER);
    if (!validPcm16(format)) return finish(WAVERR_BADFORMAT);

    // Each open takes the current value, and the next one steps 0x10 further on.
    const HWaveIn h = nextHandle_;
    nextHandle_ += 0x10;
    Device device;
    device.deviceId = deviceId;
    device.format = format;
    device.callback = callback;
    device.flags = flags;
    open_.emplace(h, std::move(device));
    *handle = h;
    (logCalls_ ? calls_.back() : lastCall_).handle = h;
    // MM_WIM_OPEN is posted, not sent, so the window receives it only after open has returned.
    post(open_.at(h), h, MM_WIM_OPEN, 0);
    openFailed_ = false;
    return finish(MMSYSERR_NOERROR);
}

MmResult SimWaveIn::prepareHeader(HWaveIn handle, WaveHdr* header, UInt size) {
    if (const MmResult r = begin(Call::PrepareHeader, handle, header)) return finish(r);
    Device* device = find(handle);
    if (!device) return finish(MMSYSERR_INVALHANDLE);
    if (!header || size != WAVEHDR_SIZE || !header->lpData) return finish(MMSYSERR_INVALPARAM);
    // A buffer must hold at least one frame, or it could never be filled.
    if (header->dwBufferLength < device->format.nBlockAlign) return finish(MMSYSERR_INVALPARAM);
    header->dwFlags |= WHDR_PREPARED;
    return finish(MMSYSERR_NOERROR);
}

MmResult SimWaveIn::unprepareHeader(HWaveIn handle, WaveHdr* header, UInt size) {
    if (const MmResult r = begin(Call::UnprepareHeader, handle, header)) return finish(r);
    if (!find(handle)) return finish(MMSYSERR_INVALHANDLE);
    if (!header || size != WAVEHDR_SIZE) return finish(MMSYSERR_INVALPARAM);
    // A buffer still in a queue cannot be unprepared, and the call changes nothing.
    if (header->dwFlags & WHDR_INQUEUE) return finish(WAVERR_STILLPLAYING);
    header->dwFlags &= ~WHDR_PREPARED;
    return finish(MMSYSERR_NOERROR);
}

MmResult SimWaveIn::addBuffer(HWaveIn handle, WaveHdr* header, UInt size) {
    if (const MmResult r = begin(Call::AddBuffer, handle, header)) return finish(r);
    Device* device = find(handle);
    if (!device) return finish(MMSYSERR_INVALHANDLE);
    if (!header || size != WAVEHDR_SIZE) return finish(MMSYSERR_INVALPARAM);
    if (!(header->dwFlags & WHDR_PREPARED)) return finish(WAVERR_UNPREPARED);
    if (header->dwFlags & WHDR_INQUEUE) return finish(WAVERR_STILLPLAYING);
    // DONE is cleared and INQUEUE set. The recorded bytes and lpNext are reset so a reused header
    // starts empty.
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    header->dwBytesRecorded = 0;
    header->lpNext = nullptr;
    device->queue.push_back(header);
    // A header added to an empty queue of a running device starts filling at the current position.
    // Frames produced while no buffer was queued are not delivered.
    if (device->queue.size() == 1 && device->started) device->headStart = framePosition(*device);
    // scheduleHead returns at once if an event is already pending for the current head.
    scheduleHead(handle, *device);
    return finish(MMSYSERR_NOERROR);
}

MmResult SimWaveIn::start(HWaveIn handle) {
    if (const MmResult r = begin(Call::Start, handle, nullptr)) return finish(r);
    Device* device = find(handle);
    if (!device) return finish(MMSYSERR_INVALHANDLE);
    // A device whose driver has gone cannot be started again.
    if (device->dead) return finish(MMSYSERR_NODRIVER);
    if (!device->started) {
        device->started = true;
        // startedAt is the anchor for all timing. headStart continues from frameAtStart, where the
        // last stop left the position, or 0 after a reset.
        device->startedAt = loop_.nowMicros();
        device->headStart = device->frameAtStart;
        scheduleHead(handle, *device);
    }
    return finish(MMSYSERR_NOERROR);
}

MmResult SimWaveIn::stop(HWaveIn handle) {
    if (const MmResult r = begin(Call::Stop, handle, nullptr)) return finish(r);
    Device* device = find(handle);
    if (!device) return finish(MMSYSERR_INVALHANDLE);
    if (device->started) {
        // The position is read while started is still true, because framePosition counts elapsed
        // time only for a started device.
        const std::uint64_t position = framePosition(*device);
        cancelPending(*device);
        device->started = false;
        device->frameAtStart = position;
        // Everything captured comes back: the buffers held back whole, then
        // the one being filled with what it holds; empty ones stay.
        const std::uint64_t captured = endOfStream_ ? std::min(position, *endOfStream_) : position;
        // Each returnHead advances headStart by the frames it delivered. For example, with
        // 100-frame buffers, headStart 0 and 250 frames captured: two buffers come back full, the
        // third with 50 frames, and a fourth stays queued.
        while (!device->queue.empty() && !device->dead && captured > device->headStart) {
            returnHead(handle, *device, captured - device->headStart);
        }
    }
    return finish(MMSYSERR_NOERROR);
}

MmResult SimWaveIn::reset(HWaveIn handle) {
    if (const MmResult r = begin(Call::Reset, handle, nullptr)) return finish(r);
    Device* device = find(handle);
    if (!device) return finish(MMSYSERR_INVALHANDLE);
    // A stopped device uses headStart as its position, so only a started, live device can return a
    // partly filled head.
    const std::uint64_t position = device->started ? framePosition(*device) : device->headStart;
    cancelPending(*device);
    const bool wasStarted = device->started && !device->dead;
    device->started = false;
    if (!device->queue.empty()) {
        // Only the head can hold frames. Each buffer behind it comes back with 0 bytes recorded
        // and WHDR_DONE set.
        returnHead(handle, *device, wasStarted && position > device->headStart ? position - device->headStart : 0);
    }
    while (!device->queue.empty()) returnHead(handle, *device, 0);
    // Reset rewinds the position, so the next start counts frames from 0 again.
    device->frameAtStart = 0;
    device->headStart = 0;
    return finish(MMSYSERR_NOERROR);
}

MmResult SimWaveIn::setHandBackInterval(HWaveIn handle, std::chrono::milliseconds interval) {
    Device* device = find(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (interval.count() < 0) return MMSYSERR_INVALPARAM;
    device->handBack = interval;
    // The head already waiting is due at its new time.
    cancelPending(*device);
    scheduleHead(handle, *device);
    return MMSYSERR_NOERROR;
}

MmResult SimWaveIn::getPosition(HWaveIn handle, std::uint64_t& frames) {
    Device* device = find(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    // A device that has gone captures nothing more.
    frames = device->dead ? device->headStart : framePosition(*device);
    // A position past the end of stream is reported as the end.
    if (endOfStream_) frames = std::min(frames, *endOfStream_);
    return MMSYSERR_NOERROR;
}

MmResult SimWaveIn::close(HWaveIn handle) {
    if (const MmResult r = begin(Call::Close, handle, nullptr)) return finish(r);
    Device* device = find(handle);
    if (!device) return finish(MMSYSERR_INVALHANDLE);
    // Closing with buffers still queued fails; reset hands them all back first.
    if (!device->queue.empty()) return finish(WAVERR_STILLPLAYING);
    cancelPending(*device);
    // The close message is posted before the Device is erased, because post reads the device's
    // flags and callback.
    post(*device, handle, MM_WIM_CLOSE, 0);
    open_.erase(handle);
    return finish(MMSYSERR_NOERROR);
}

// ---- the device ----

std::uint64_t SimWaveIn::framePosition(const Device& device) const {
    if (!device.started) return device.frameAtStart;
    const auto elapsed = static_cast<std::uint64_t>((loop_.nowMicros() - device.startedAt).count());
    // Integer division rounds down. For example, 58049 µs at 44100 Hz gives 58049*44100/1000000 =
    // 2559 frames.
    return device.frameAtStart + elapsed * device.format.nSamplesPerSec / 1'000'000;
}

void SimWaveIn::scheduleHead(HWaveIn handle, Device& device) {
    // Keeps at most one event per device: a nonzero pending means the head's completion is already
    // scheduled.
    if (!device.started || device.dead || device.queue.empty() || device.pending != 0) return;
    const WaveHdr& head = *device.queue.front();
    std::uint64_t frames = head.dwBufferLength / device.format.nBlockAlign;
    if (endOfStream_) {
        if (device.headStart >= *endOfStream_) return;  // nothing more to come
        frames = std::min(frames, *endOfStream_ - device.headStart);
    }
    // The end frame is measured from startedAt, when the device clock last began, so frameAtStart
    // is subtracted.
    const std::uint64_t endFrame = device.headStart + frames - device.frameAtStart;
    const std::uint64_t rate = device.format.nSamplesPerSec;
    // The first microsecond at which the device has produced endFrame frames.
    std::uint64_t micros = (endFrame * 1'000'000 + rate - 1) / rate;
    // Held until the next hand-back, counted from the start: the buffers
    // that filled meanwhile come back together, in order.
    const auto every = static_cast<std::uint64_t>(device.handBack.count()) * 1000;
    // Rounds up to a multiple of the interval. With 20 ms, 58050 µs becomes 60000 µs.
    if (every > 0) micros = (micros + every - 1) / every * every;
    device.pending = loop_.schedule(device.startedAt + microseconds(static_cast<std::int64_t>(micros)),
                                    [this, handle] { completeHead(handle); });
}

void SimWaveIn::completeHead(HWaveIn handle) {
    Device* device = find(handle);
    // The device may have been closed before this event ran.
    if (!device) return;
    device->pending = 0;
    if (device->queue.empty()) return;
    std::uint64_t frames = device->queue.front()->dwBufferLength / device->format.nBlockAlign;
    // Near the end of stream only the frames left are returned. The inner min stops the
    // subtraction from wrapping when headStart is already at or past the end.
    if (endOfStream_) frames = std::min(frames, *endOfStream_ - std::min(*endOfStream_, device->headStart));
    returnHead(handle, *device, frames);
    // Schedules the next head, so each buffer is returned at its own time and none is skipped.
    scheduleHead(handle, *device);
}

void SimWaveIn::returnHead(HWaveIn handle, Device& device, std::uint64_t frames) {
    WaveHdr* header = device.queue.front();
    device.queue.erase(device.queue.begin());
    // The count is clamped to the buffer's capacity, so a larger request from stop or reset cannot
    // overrun it.
    frames = std::min<std::uint64_t>(frames, header->dwBufferLength / device.format.nBlockAlign);
    fill(device, *header, device.headStart, frames);
    device.headStart += frames;
    // For example, 2560 frames with a 4-byte block give 10240 bytes recorded.
    header->dwBytesRecorded = static_cast<std::uint32_t>(frames * device.format.nBlockAlign);
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    // The message's lParam carries the header's address.
    post(device, handle, MM_WIM_DATA, reinterpret_cast<LParam>(header));
}

void SimWaveIn::fill(const Device& device, WaveHdr& header, std::uint64_t firstFrame, std::uint64_t frames) {
    const std::uint64_t bufferFrames = header.dwBufferLength / device.format.nBlockAlign;
    // The last buffer of a stream that ended: silence after its frames.
    const bool last = endOfStream_ && firstFrame + frames >= *endOfStream_ && frames < bufferFrames;
    // The whole buffer is cleared before the frames are copied in, so the tail after them reads as
    // silence.
    if (last) std::memset(header.lpData, 0, bufferFrames * device.format.nBlockAlign);
    if (frames == 0) return;
    // Zeroed first, so without a generator the frames are silence.
    fillBuffer_.assign(frames * device.format.nChannels, 0);
    if (generator_) generator_(firstFrame, device.format.nChannels, fillBuffer_);
    // Copies frames * nChannels samples. These fit because returnHead has already clamped frames
    // to the buffer's frame count.
    std::memcpy(header.lpData, fillBuffer_.data(), fillBuffer_.size() * sizeof(std::int16_t));
}

void SimWaveIn::post(const Device& device, HWaveIn handle, UInt msg, LParam lParam) {
    // With CALLBACK_NULL no message goes anywhere.
    if (device.flags == CALLBACK_WINDOW) windows_.postMessage(device.callback, msg, handle, lParam);
}

void SimWaveIn::cancelPending(Device& device) {
    if (device.pending != 0) loop_.cancel(device.pending);
    device.pending = 0;
}

void SimWaveIn::setDevicePresent(bool present) {
    present_ = present;
    if (present) return;
    for (auto& [handle, device] : open_) {
        cancelPending(device);
        // Nothing in this class clears dead. A device already open stays dead even if present is
        // set true again; only a new open gives a live device.
        device.dead = true;
    }
}

std::size_t SimWaveIn::queuedCount(HWaveIn handle) const {
    const auto it = open_.find(handle);
    return it == open_.end() ? 0 : it->second.queue.size();
}

bool SimWaveIn::reachedEndOfStream(HWaveIn handle) const {
    const auto it = open_.find(handle);
    return endOfStream_ && it != open_.end() && it->second.headStart >= *endOfStream_;
}

bool SimWaveIn::isStarted(HWaveIn handle) const {
    const auto it = open_.find(handle);
    return it != open_.end() && it->second.started;
}

// ---- WAV source ----

bool SimWaveIn::loadWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first 12 bytes must be "RIFF", a size, then the "WAVE" form type.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return false;
    }
    std::uint16_t channels = 0;
    bool pcm16 = false;
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;
    // Walks the chunks after the 12-byte header. Each chunk has a 4-byte id and a 4-byte
    // little-endian size.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t chunkSize = readLe32(&bytes[at + 4]);
        const std::size_t body = at + 8;
        // A chunk that claims more than the file holds is cut to what is actually there.
        const std::size_t available = std::min<std::size_t>(chunkSize, bytes.size() - body);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && available >= 16) {
            channels = readLe16(&bytes[body + 2]);
            // In the fmt body, the format tag is at offset 0, the channel count at 2 and the bits
            // per sample at 14.
            pcm16 = readLe16(&bytes[body]) == WAVE_FORMAT_PCM && readLe16(&bytes[body + 14]) == 16 && channels > 0;
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            data = &bytes[body];
            dataSize = available;
        }
        // Chunks are padded to an even size, so an odd size skips one more byte.
        at = body + chunkSize + (chunkSize & 1);
    }
    if (!pcm16 || !data) return false;

    // Held by shared_ptr so every copy of the generator reads the same samples; an odd trailing
    // byte is dropped by the division.
    auto samples = std::make_shared<std::vector<std::int16_t>>(dataSize / 2);
    for (std::size_t i = 0; i < samples->size(); ++i) {
        (*samples)[i] = static_cast<std::int16_t>(readLe16(data + 2 * i));
    }
    const std::uint16_t fileChannels = channels;
    generator_ = [samples, fileChannels](std::uint64_t firstFrame, std::uint16_t outChannels,
                                          std::span<std::int16_t> out) {
        // Counts whole frames only, so a partial frame at the end of the data is never read.
        const std::uint64_t fileFrames = samples->size() / fileChannels;
        for (std::size_t i = 0; i < out.size(); ++i) {
            // Output sample i belongs to frame firstFrame + i / outChannels. With 2 output
            // channels, i = 5 is channel 1 of frame firstFrame + 2.
            const std::uint64_t frame = firstFrame + i / outChannels;
            const std::size_t channel = i % outChannels;
            // Past the file's last frame the output is silent, so the file plays only once.
            if (frame >= fileFrames) {
                out[i] = 0;
            } else {
                // A mono file feeds every channel; extra channels of the device stay silent.
                const std::size_t from = fileChannels == 1 ? 0 : channel;
                out[i] = from < fileChannels ? (*samples)[frame * fileChannels + from] : 0;
            }
        }
    };
    return true;
}

}  // namespace sonivell::platform::sim
