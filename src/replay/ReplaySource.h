#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/ConversionStreams.h"
#include "replay/WavInput.h"

namespace sonivell::replay {

// The input as the capture device would deliver it: 44100 Hz, stereo, 16
// bits. Any other rate or channel count goes through a conversion stream
// (the one the encoder writes through); a layout it cannot convert is
// refused. Read front to back only.
class ReplaySource {
public:
    static constexpr std::uint32_t kRate = 44100;
    static constexpr std::uint16_t kChannels = 2;

    // Neither is owned; both outlive the source. Throws InputError when the
    // input's layout cannot be converted.
    ReplaySource(const WavInput& input, platform::ConversionStreams& streams);
    ~ReplaySource();
    ReplaySource(const ReplaySource&) = delete;
    ReplaySource& operator=(const ReplaySource&) = delete;

    // Frames the replay lasts, at 44100 Hz.
    [[nodiscard]] std::uint64_t frames() const { return frames_; }
    [[nodiscard]] bool converted() const { return stream_ != 0; }
    // Frames handed out so far.
    [[nodiscard]] std::uint64_t position() const { return position_; }

    // The next frames: first must be where the previous call ended; past the
    // end, silence. out holds whole stereo frames.
    void read(std::uint64_t first, std::span<std::int16_t> out);

private:
    // Converts the next piece of the input into pending_.
    void convertMore();

    const WavInput& input_;
    platform::ConversionStreams& streams_;
    platform::StreamHandle stream_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t inputPosition_ = 0;
    bool flushed_ = false;
    std::vector<std::int16_t> source_;
    std::vector<std::int16_t> converted_;
    std::vector<std::int16_t> pending_;  // converted, not handed out yet
    std::size_t pendingAt_ = 0;
};

}  // namespace sonivell::replay
