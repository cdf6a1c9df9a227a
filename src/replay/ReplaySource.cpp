/*
 * Delivers the input as 44100 Hz stereo 16-bit frames, read strictly in order. When the input
 * already has that layout, reads go straight to the WavInput. Otherwise the constructor opens a
 * conversion stream, and read pulls converted samples from pending_, which convertMore refills one
 * second of input at a time. frames_ fixes the replay's length up front, and read fills with
 * silence whatever the stream leaves short of it. The stream handle is used by construction,
 * conversion and the destructor, which closes it.
 */
#include "replay/ReplaySource.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace sonivell::replay {

namespace {
// A second of input per conversion.
constexpr std::uint32_t kPieceSeconds = 1;
}  // namespace

ReplaySource::ReplaySource(const WavInput& input, platform::ConversionStreams& streams)
    : input_(input), streams_(streams) {
    const WaveFormatEx& from = input.format();
    // A matching rate and channel count needs no stream. stream_ stays 0, which read and
    // converted() take to mean the input is passed through.
    if (from.nSamplesPerSec == kRate && from.nChannels == kChannels) {
        frames_ = input.frames();
        return;
    }
    // The target layout is 16-bit PCM with 4 bytes per frame, which is 44100 × 2 × 2 = 176400
    // bytes a second.
    const WaveFormatEx to{WAVE_FORMAT_PCM, kChannels, kRate, kRate * kChannels * 2, kChannels * 2, 16, 0};
    const auto fromBytes = from.toBytes();
    const auto toBytes = to.toBytes();
    if (streams_.open(stream_, fromBytes.data(), static_cast<std::uint32_t>(fromBytes.size()), toBytes.data(),
                      static_cast<std::uint32_t>(toBytes.size()), 0) != platform::MMSYSERR_NOERROR) {
        // Zeroed so that the destructor closes nothing for a stream that failed to open.
        stream_ = 0;
        throw InputError(std::to_string(from.nChannels) + " channels at " + std::to_string(from.nSamplesPerSec) +
                         " Hz cannot be converted to 44100 Hz stereo");
    }
    // The converted length, to the frame: the stream's own tail is padded
    // or cut to it.
    frames_ = static_cast<std::uint64_t>(
        std::llround(static_cast<double>(input.frames()) * kRate / static_cast<double>(from.nSamplesPerSec)));
}

ReplaySource::~ReplaySource() {
    if (stream_ != 0) (void)streams_.close(stream_, 0);
}

void ReplaySource::convertMore() {
    const WaveFormatEx& from = input_.format();
    // One second of input at its own rate, for example 48000 frames for a 48 kHz file.
    const std::uint64_t pieceFrames = static_cast<std::uint64_t>(from.nSamplesPerSec) * kPieceSeconds;
    // When less than a piece remains, count is the rest of the input. last marks the piece that
    // reaches the end, so that the stream is told to flush its tail.
    const std::uint64_t count = std::min(pieceFrames, input_.frames() - inputPosition_);
    const bool last = inputPosition_ + count >= input_.frames();
    // The extra sample keeps the buffer at least one sample long, even for an empty final piece.
    source_.resize(static_cast<std::size_t>(count) * from.nChannels + 1);
    input_.read(inputPosition_, count, source_);
    inputPosition_ += count;

    // The piece's bytes: 48000 frames × a 4-byte block give 192000.
    const auto sourceBytes = static_cast<std::uint32_t>(count * from.nBlockAlign);
    std::uint32_t room = 0;
    // The stream reports how many output bytes the piece may need. At least one block is asked
    // for, so an empty last piece still gets a size.
    if (streams_.size(stream_, std::max<std::uint32_t>(sourceBytes, from.nBlockAlign), room,
                      platform::ACM_STREAMSIZEF_SOURCE) != platform::MMSYSERR_NOERROR) {
        throw InputError("the conversion stream refused the input");
    }
    room += 64 * 1024;  // the resampler's tail at the end
    // Sized in 16-bit samples: the room in bytes is halved, plus one spare sample.
    converted_.resize(room / 2 + 1);
    platform::StreamHeader header;
    header.cbStruct = platform::kStreamHeaderSize;
    header.pbSrc = reinterpret_cast<std::uint8_t*>(source_.data());
    header.cbSrcLength = sourceBytes;
    header.pbDst = reinterpret_cast<std::uint8_t*>(converted_.data());
    header.cbDstLength = room;
    if (streams_.prepareHeader(stream_, header, 0) != platform::MMSYSERR_NOERROR) {
        throw InputError("the conversion stream refused the input");
    }
    const std::uint32_t flags = platform::ACM_STREAMCONVERTF_BLOCKALIGN | (last ? platform::ACM_STREAMCONVERTF_END : 0);
    // The header is unprepared before the result is checked, so a failed conversion still leaves
    // no header prepared.
    const platform::MmResult result = streams_.convert(stream_, header, flags);
    (void)streams_.unprepareHeader(stream_, header, 0);
    if (result != platform::MMSYSERR_NOERROR) throw InputError("the conversion of the input failed");
    // After the end piece no input remains. From then on, read fills any shortfall with silence
    // instead of converting again.
    if (last) flushed_ = true;

    // Keeps what is not handed out yet, then appends the new frames.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_));
    pendingAt_ = 0;
    // cbDstLengthUsed is the number of bytes actually written, which can be fewer than room.
    // Halving it gives the number of samples.
    const std::size_t made = header.cbDstLengthUsed / 2;
    pending_.insert(pending_.end(), converted_.begin(), converted_.begin() + static_cast<std::ptrdiff_t>(made));
}

void ReplaySource::read(std::uint64_t first, std::span<std::int16_t> out) {
    const std::uint64_t count = out.size() / kChannels;
    // Only consecutive reads are accepted, because both the stream and inputPosition_ only move
    // forward.
    if (first != position_) throw std::logic_error("the replay reads its input front to back");
    // Frames this call can take from the replay. For example, frames_=100, first=90 and count=20
    // give 10, and the other 10 frames become silence.
    const std::uint64_t inRange = first < frames_ ? std::min(count, frames_ - first) : 0;
    if (stream_ == 0) {
        // Passthrough: WavInput fills frames past its end with zeros itself.
        input_.read(first, count, out);
    } else {
        std::size_t filled = 0;
        const std::size_t wanted = static_cast<std::size_t>(inRange) * kChannels;
        // Serves from pending_ until it runs dry, then converts another piece, until the in-range
        // samples are filled or the stream has been flushed.
        while (filled < wanted) {
            if (pendingAt_ == pending_.size()) {
                if (flushed_) break;  // the stream gave a little less: silence
                convertMore();
                continue;
            }
            const std::size_t take = std::min(wanted - filled, pending_.size() - pendingAt_);
            std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_), take, out.begin() + static_cast<std::ptrdiff_t>(filled));
            pendingAt_ += take;
            filled += take;
        }
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(filled), out.end(), std::int16_t{0});
    }
    // position_ advances by the whole request, silence included, and the next call must start from
    // there.
    position_ = first + count;
}

}  // namespace sonivell::replay
