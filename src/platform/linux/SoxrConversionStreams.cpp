/*
 * Provides ACM-style format conversion streams. open parses two format records and accepts only
 * 16-bit PCM sources, going to 8- or 16-bit PCM. Channel counts may be kept, mixed down to mono,
 * or spread from mono, and rates must stay within 768 kHz and a 64:1 ratio. Each stream lives
 * under its handle, and a header must be prepared before convert and unprepared after. Conversion
 * runs in three steps: mix turns source frames into int16 samples in the destination channel
 * count, soxr resamples them only when the rates differ, and emit writes 16- or 8-bit bytes. size
 * and convertibleFormats help callers size buffers and choose targets.
 */
#include "platform/linux/SoxrConversionStreams.h"

#include <soxr.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>
#include <set>

#include "platform/WaveFormat.h"

namespace sonivell::platform::linux_ {

namespace {

// A format record's fixed part; records shorter than this are not formats.
constexpr std::uint32_t kBaseRecordSize = 16;

// The record is copied into a zeroed buffer, so fields past a short record's length read as zero
// and bytes past kPcmSize are ignored.
std::optional<WaveFormatEx> readRecord(const std::uint8_t* record, std::uint32_t length) {
    if (record == nullptr || length < kBaseRecordSize) return std::nullopt;
    std::uint8_t bytes[WaveFormatEx::kPcmSize]{};
    std::memcpy(bytes, record, std::min<std::uint32_t>(length, WaveFormatEx::kPcmSize));
    return WaveFormatEx::fromBytes(bytes);
}

// PCM whose numbers agree with each other: what every stream reads or writes.
bool consistentPcm(const WaveFormatEx& f) {
    // The block size must match bits and channels, and the byte rate must match block size times
    // rate: 16-bit stereo gives an align of 4, and at 44100 Hz a byte rate of 176400.
    if (f.wFormatTag != WAVE_FORMAT_PCM || f.nChannels < 1 || f.nSamplesPerSec < 1) return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
    const std::uint32_t align = f.wBitsPerSample / 8u * f.nChannels;
    return f.nBlockAlign == align &&
           static_cast<std::uint64_t>(f.nAvgBytesPerSec) == static_cast<std::uint64_t>(align) * f.nSamplesPerSec;
}

// Compares the six fields the conversion uses; the record's last field plays no part.
bool sameFormat(const WaveFormatEx& a, const WaveFormatEx& b) {
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
           a.nAvgBytesPerSec == b.nAvgBytesPerSec && a.nBlockAlign == b.nBlockAlign &&
           a.wBitsPerSample == b.wBitsPerSample;
}

// Rates beyond these ratios are not audio conversions anyone asks for, and
// they would make the resampler's buffers absurd.
constexpr double kMaxRateRatio = 64.0;
constexpr std::uint32_t kMaxRate = 768000;

bool convertible(const WaveFormatEx& from, const WaveFormatEx& to) {
    // Only 16-bit sources are accepted, because mix reads two bytes per sample; the destination
    // may be 8 or 16 bits.
    if (!consistentPcm(from) || from.wBitsPerSample != 16 || !consistentPcm(to)) return false;
    if (from.nSamplesPerSec > kMaxRate || to.nSamplesPerSec > kMaxRate) return false;
    const double ratio = static_cast<double>(to.nSamplesPerSec) / from.nSamplesPerSec;
    // For example, 44100 to 8000 Hz is a ratio of about 0.18 and is allowed, while 8000 to 768000
    // Hz is a ratio of 96 and is refused.
    if (ratio > kMaxRateRatio || ratio < 1.0 / kMaxRateRatio) return false;
    // Channels: kept, mixed down to mono, or mono copied into every channel.
    return from.nChannels == to.nChannels || to.nChannels == 1 || from.nChannels == 1;
}

// Builds a consistent PCM record: 22050 Hz, mono, 8-bit gives an align of 1 and a byte rate of
// 22050.
WaveFormatEx pcm(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits) {
    const auto align = static_cast<std::uint16_t>(bits / 8 * channels);
    return WaveFormatEx{WAVE_FORMAT_PCM, channels, rate, align * rate, align, bits, 0};
}

// "44.1 kHz, 16 Bit, Stereo", "22.05 kHz, 8 Bit, Mono".
std::string describe(const WaveFormatEx& f) {
    std::string khz = std::to_string(f.nSamplesPerSec / 1000);
    std::uint32_t fraction = f.nSamplesPerSec % 1000;
    if (fraction != 0) {
        // Adding 1000 keeps leading zeros in the fraction before trailing zeros are stripped. For
        // 22050, the fraction 50 gives "1050", then "050", then "05", so the text reads "22.05".
        // For 44100 it gives "44.1", and a whole rate such as 8000 gives "8".
        std::string digits = std::to_string(1000 + fraction).substr(1);
        while (digits.back() == '0') digits.pop_back();
        khz += "." + digits;
    }
    std::string channels = f.nChannels == 1   ? "Mono"
                           : f.nChannels == 2 ? "Stereo"
                                              : std::to_string(f.nChannels) + " Channels";
    return khz + " kHz, " + std::to_string(f.wBitsPerSample) + " Bit, " + channels;
}

// Writes little-endian, low byte first; the two's-complement bits pass through the unsigned cast
// unchanged.
void putSample16(std::uint8_t* p, std::int16_t s) {
    const auto u = static_cast<std::uint16_t>(s);
    p[0] = static_cast<std::uint8_t>(u);
    p[1] = static_cast<std::uint8_t>(u >> 8);
}

std::int16_t getSample16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

// Unsigned 8-bit PCM, rounded to the nearest step.
std::uint8_t toSample8(std::int16_t s) {
    // The signed range is shifted to 0..65535 and then rounded into 256 steps. -32768 gives 0 and
    // 0 gives 128. 32767 would give 256, so it is clamped to 255.
    const int value = (static_cast<int>(s) + 32768 + 128) >> 8;
    return static_cast<std::uint8_t>(std::min(value, 255));
}

struct SoxrDeleter {
    void operator()(soxr_t r) const { soxr_delete(r); }
};

}  // namespace

class SoxrConversionStreams::Stream {
public:
    Stream(const WaveFormatEx& from, const WaveFormatEx& to) : from_(from), to_(to), identical_(sameFormat(from, to)) {}

    // A change of channels or bits alone needs no resampler. soxr is built with the destination
    // channel count because mix has already converted the channels; input and output are both
    // interleaved int16.
    bool start() {
        if (identical_ || from_.nSamplesPerSec == to_.nSamplesPerSec) return true;
        soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
        // Without dither the same input always gives the same file.
        io.flags |= SOXR_NO_DITHER;
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t error = nullptr;
        resampler_.reset(soxr_create(from_.nSamplesPerSec, to_.nSamplesPerSec, to_.nChannels, &error, &io, &quality,
                                     nullptr));
        return resampler_ && error == nullptr;
    }

    // Destination bytes that source bytes may produce in one call: with a
    // rate change the resampler may also release up to half a second it
    // held back before (it holds well under 200 ms).
    std::uint64_t destinationBound(std::uint64_t sourceBytes) const {
        // Source bytes are rounded up to whole frames. With a resampler, 17640 bytes of 44.1 kHz
        // stereo is 4410 frames, which gives 4800 frames plus 24000 frames of held-back tail plus
        // 64, that is 28864 frames or 115456 bytes at 48 kHz stereo.
        if (identical_) return sourceBytes;
        const std::uint64_t frames = (sourceBytes + from_.nBlockAlign - 1) / from_.nBlockAlign;
        std::uint64_t out = frames;
        if (resampler_) {
            out = (frames * to_.nSamplesPerSec + from_.nSamplesPerSec - 1) / from_.nSamplesPerSec +
                  to_.nSamplesPerSec / 2 + 64;
        }
        return out * to_.nBlockAlign;
    }

    std::uint64_t sourceFor(std::uint64_t destinationBytes) const {
        if (identical_) return destinationBytes;
        // Rounds down to whole destination frames and scales by the rate ratio; the resampler's
        // held-back samples are not counted.
        const std::uint64_t frames = destinationBytes / to_.nBlockAlign;
        const std::uint64_t in = resampler_ ? frames * from_.nSamplesPerSec / to_.nSamplesPerSec : frames;
        return in * from_.nBlockAlign;
    }

    MmResult prepare(StreamHeader& header) {
        // Rejects a short header, a null buffer with a nonzero length, and a header that is
        // already prepared. The header is keyed by its address, so it must stay at that address
        // until it is unprepared.
        if (header.cbStruct < kStreamHeaderSize) return MMSYSERR_INVALPARAM;
        if ((header.pbSrc == nullptr && header.cbSrcLength > 0) || (header.pbDst == nullptr && header.cbDstLength > 0))
            return MMSYSERR_INVALPARAM;
        if (prepared_.count(&header)) return MMSYSERR_INVALPARAM;
        // The lengths stored here are ceilings: convert refuses a header whose lengths have grown
        // since it was prepared.
        prepared_[&header] = {header.cbSrcLength, header.cbDstLength};
        header.fdwStatus |= ACMSTREAMHEADER_STATUSF_PREPARED;
        return MMSYSERR_NOERROR;
    }

    MmResult unprepare(StreamHeader& header) {
        if (prepared_.erase(&header) == 0) return ACMERR_UNPREPARED;
        header.fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
        return MMSYSERR_NOERROR;
    }

    MmResult convert(StreamHeader& header, std::uint32_t flags) {
        const auto it = prepared_.find(&header);
        if (it == prepared_.end()) return ACMERR_UNPREPARED;
        if (header.cbSrcLength > it->second.first || header.cbDstLength > it->second.second)
            return MMSYSERR_INVALPARAM;
        header.cbSrcLengthUsed = 0;
        header.cbDstLengthUsed = 0;
        header.fdwStatus &= ~ACMSTREAMHEADER_STATUSF_DONE;
        // START drops any samples soxr still holds from an earlier run, so the new data begins
        // from silence.
        if ((flags & ACM_STREAMCONVERTF_START) && resampler_) soxr_clear(resampler_.get());

        if (identical_) {
            std::uint32_t n = std::min(header.cbSrcLength, header.cbDstLength);
            // BLOCKALIGN trims the copy to whole frames; memmove keeps the copy correct even if
            // source and destination overlap.
            if (flags & ACM_STREAMCONVERTF_BLOCKALIGN) n -= n % from_.nBlockAlign;
            if (n > 0) std::memmove(header.pbDst, header.pbSrc, n);
            header.cbSrcLengthUsed = n;
            header.cbDstLengthUsed = n;
        } else {
            // Only whole frames are handled; trailing partial bytes are left unused and show up in
            // cbSrcLengthUsed.
            const std::uint32_t inFrames = header.cbSrcLength / from_.nBlockAlign;
            const std::uint32_t outRoom = header.cbDstLength / to_.nBlockAlign;
            std::uint32_t used = 0;
            std::uint32_t made = 0;
            // Same rate: frames map one to one, limited by whichever buffer is smaller.
            if (!resampler_) {
                used = std::min(inFrames, outRoom);
                mix(header.pbSrc, used);
                emit(mixed_.data(), used, header.pbDst);
                made = used;
            } else {
                // All input frames are mixed even if the output room cannot take them all; what
                // soxr leaves unconsumed is reported through cbSrcLengthUsed.
                mix(header.pbSrc, inFrames);
                resampled_.resize(static_cast<std::size_t>(outRoom) * to_.nChannels);
                while (used < inFrames && made < outRoom) {
                    std::size_t idone = 0;
                    std::size_t odone = 0;
                    if (soxr_process(resampler_.get(), mixed_.data() + static_cast<std::size_t>(used) * to_.nChannels,
                                     inFrames - used, &idone, resampled_.data() + static_cast<std::size_t>(made) * to_.nChannels,
                                     outRoom - made, &odone) != nullptr)
                        return MMSYSERR_ERROR;
                    used += static_cast<std::uint32_t>(idone);
                    made += static_cast<std::uint32_t>(odone);
                    // soxr may take input without giving output yet, so the loop stops only when a
                    // call makes no progress at all.
                    if (idone == 0 && odone == 0) break;
                }
                if (flags & ACM_STREAMCONVERTF_END) {
                    // Hand back the tail; once it is all out the stream can
                    // start again from silence.
                    bool drained = false;
                    // Passing null input tells soxr to flush. If the output fills before a call
                    // returns nothing, drained stays false and the rest of the tail waits for
                    // another END call.
                    while (made < outRoom) {
                        std::size_t odone = 0;
                        if (soxr_process(resampler_.get(), nullptr, 0, nullptr,
                                         resampled_.data() + static_cast<std::size_t>(made) * to_.nChannels,
                                         outRoom - made, &odone) != nullptr)
                            return MMSYSERR_ERROR;
                        made += static_cast<std::uint32_t>(odone);
                        if (odone == 0) {
                            drained = true;
                            break;
                        }
                    }
                    if (drained) soxr_clear(resampler_.get());
                }
                // Only the frames soxr produced are written, converted to the destination's bit
                // depth.
                emit(resampled_.data(), made, header.pbDst);
            }
            header.cbSrcLengthUsed = used * from_.nBlockAlign;
            header.cbDstLengthUsed = made * to_.nBlockAlign;
        }
        header.fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
        return MMSYSERR_NOERROR;
    }

private:
    // Source frames into mixed_, already in the destination's channel count.
    void mix(const std::uint8_t* source, std::uint32_t frames) {
        const std::uint16_t inCh = from_.nChannels;
        const std::uint16_t outCh = to_.nChannels;
        mixed_.resize(static_cast<std::size_t>(frames) * outCh);
        for (std::uint32_t f = 0; f < frames; ++f) {
            const std::uint8_t* frame = source + static_cast<std::size_t>(f) * from_.nBlockAlign;
            std::int16_t* out = mixed_.data() + static_cast<std::size_t>(f) * outCh;
            if (inCh == outCh) {
                for (std::uint16_t c = 0; c < inCh; ++c) out[c] = getSample16(frame + 2 * c);
            } else if (outCh == 1) {
                int sum = 0;
                for (std::uint16_t c = 0; c < inCh; ++c) sum += getSample16(frame + 2 * c);
                // Downmix averages the channels, truncating toward zero: a stereo frame of 100 and
                // -301 gives -100.
                out[0] = static_cast<std::int16_t>(sum / inCh);
            } else {
                const std::int16_t s = getSample16(frame);
                // This branch only runs for a mono source, so the frame's single sample is copied
                // into every channel.
                for (std::uint16_t c = 0; c < outCh; ++c) out[c] = s;
            }
        }
    }

    // Frames of destination-channel samples into the destination bytes.
    void emit(const std::int16_t* samples, std::uint32_t frames, std::uint8_t* destination) const {
        const std::size_t count = static_cast<std::size_t>(frames) * to_.nChannels;
        if (to_.wBitsPerSample == 16) {
            for (std::size_t i = 0; i < count; ++i) putSample16(destination + 2 * i, samples[i]);
        } else {
            for (std::size_t i = 0; i < count; ++i) destination[i] = toSample8(samples[i]);
        }
    }

    WaveFormatEx from_;
    WaveFormatEx to_;
    bool identical_;
    // Stays null whenever the rates are equal; convert uses that to choose the one-to-one path.
    std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDeleter> resampler_;
    // Maps each prepared header's address to the source and destination lengths it was prepared
    // with.
    std::map<const StreamHeader*, std::pair<std::uint32_t, std::uint32_t>> prepared_;
    // Scratch buffers reused between calls, sized per call, so repeated conversions do not
    // reallocate once they have grown.
    std::vector<std::int16_t> mixed_;
    std::vector<std::int16_t> resampled_;
};

SoxrConversionStreams::SoxrConversionStreams() = default;
SoxrConversionStreams::~SoxrConversionStreams() = default;

SoxrConversionStreams::Stream* SoxrConversionStreams::find(StreamHandle stream) {
    const auto it = streams_.find(stream);
    return it == streams_.end() ? nullptr : it->second.get();
}

// Flags are ignored. A handle is taken from the counter only after the stream has been created and
// started, so failed opens use up no handle.
MmResult SoxrConversionStreams::open(StreamHandle& stream, const std::uint8_t* source, std::uint32_t sourceLength,
                                     const std::uint8_t* destination, std::uint32_t destinationLength,
                                     std::uint32_t /*flags*/) {
    const auto from = readRecord(source, sourceLength);
    const auto to = readRecord(destination, destinationLength);
    if (!from || !to) return MMSYSERR_INVALPARAM;
    if (!convertible(*from, *to)) return ACMERR_NOTPOSSIBLE;
    auto created = std::make_unique<Stream>(*from, *to);
    if (!created->start()) return ACMERR_NOTPOSSIBLE;
    const StreamHandle handle = nextHandle_++;
    streams_[handle] = std::move(created);
    stream = handle;
    return MMSYSERR_NOERROR;
}

MmResult SoxrConversionStreams::size(StreamHandle stream, std::uint32_t input, std::uint32_t& output,
                                     std::uint32_t flags) {
    Stream* s = find(stream);
    if (s == nullptr) return MMSYSERR_INVALHANDLE;
    std::uint64_t result;
    // flags must be exactly one of the two size modes; combined or other bits give INVALFLAG. A
    // bound beyond 32 bits is reported as not possible.
    if (flags == ACM_STREAMSIZEF_SOURCE) result = s->destinationBound(input);
    else if (flags == ACM_STREAMSIZEF_DESTINATION) result = s->sourceFor(input);
    else return MMSYSERR_INVALFLAG;
    if (result > std::numeric_limits<std::uint32_t>::max()) return ACMERR_NOTPOSSIBLE;
    output = static_cast<std::uint32_t>(result);
    return MMSYSERR_NOERROR;
}

MmResult SoxrConversionStreams::prepareHeader(StreamHandle stream, StreamHeader& header, std::uint32_t /*flags*/) {
    Stream* s = find(stream);
    return s == nullptr ? MMSYSERR_INVALHANDLE : s->prepare(header);
}

MmResult SoxrConversionStreams::convert(StreamHandle stream, StreamHeader& header, std::uint32_t flags) {
    Stream* s = find(stream);
    return s == nullptr ? MMSYSERR_INVALHANDLE : s->convert(header, flags);
}

MmResult SoxrConversionStreams::unprepareHeader(StreamHandle stream, StreamHeader& header, std::uint32_t /*flags*/) {
    Stream* s = find(stream);
    return s == nullptr ? MMSYSERR_INVALHANDLE : s->unprepare(header);
}

MmResult SoxrConversionStreams::close(StreamHandle stream, std::uint32_t /*flags*/) {
    // Erasing the entry destroys the stream and its resampler; headers still prepared on it are
    // simply forgotten.
    return streams_.erase(stream) == 0 ? MMSYSERR_INVALHANDLE : MMSYSERR_NOERROR;
}

std::vector<FormatDetails> SoxrConversionStreams::convertibleFormats(const std::uint8_t* source,
                                                                     std::uint32_t sourceLength) {
    std::vector<FormatDetails> formats;
    const auto from = readRecord(source, sourceLength);
    if (!from) return formats;
    // The common rates and both channel counts are tried, plus the source's own rate and channel
    // count when it is consistent PCM. Every candidate still has to pass convertible, so an 8-bit
    // or inconsistent source yields an empty list.
    std::set<std::uint32_t> rates{8000, 11025, 16000, 22050, 32000, 44100, 48000};
    std::set<std::uint16_t> channelCounts{1, 2};
    if (consistentPcm(*from)) {
        rates.insert(from->nSamplesPerSec);
        channelCounts.insert(from->nChannels);
    }
    // The sets keep the output in order: rate ascending, then 8 before 16 bits, then channel count
    // ascending. A 44.1 kHz 16-bit stereo source yields 28 entries.
    for (const std::uint32_t rate : rates) {
        for (const std::uint16_t bits : {std::uint16_t{8}, std::uint16_t{16}}) {
            for (const std::uint16_t channels : channelCounts) {
                const WaveFormatEx to = pcm(rate, channels, bits);
                if (!convertible(*from, to)) continue;
                const auto bytes = to.toBytes();
                formats.push_back({std::vector<std::uint8_t>(bytes.begin(), bytes.end()), "PCM", describe(to)});
            }
        }
    }
    return formats;
}

}  // namespace sonivell::platform::linux_
