#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/WaveFormat.h"

namespace sonivell::replay {

// Input that cannot be replayed: the message says why, for the user.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A 16-bit PCM WAV file read in place, frame by frame, never loaded whole:
// an hour of recording is 635 MB.
class WavInput {
public:
    // Opens and reads the header. Throws InputError for a file that cannot be
    // read, is no RIFF/WAVE file, or holds anything but 16-bit PCM.
    explicit WavInput(const std::string& path);
    ~WavInput();
    WavInput(const WavInput&) = delete;
    WavInput& operator=(const WavInput&) = delete;

    [[nodiscard]] const WaveFormatEx& format() const { return format_; }
    // Whole frames present in the file (no more than the header promises).
    [[nodiscard]] std::uint64_t frames() const { return frames_; }
    // The header promises more audio than the file holds.
    [[nodiscard]] bool truncated() const { return truncated_; }
    [[nodiscard]] std::uint64_t promisedFrames() const { return promisedFrames_; }

    // Reads frames [first, first + count) as interleaved samples in host
    // order into out (count * channels samples); frames past the end read
    // as silence. Throws InputError when the file cannot be read.
    void read(std::uint64_t first, std::uint64_t count, std::span<std::int16_t> out) const;

private:
    std::string path_;
    int fd_ = -1;
    WaveFormatEx format_;
    std::uint64_t dataOffset_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t promisedFrames_ = 0;
    bool truncated_ = false;
};

}  // namespace sonivell::replay
