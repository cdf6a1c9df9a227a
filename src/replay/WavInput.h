#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/Files.h"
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
    // Opens and reads the header through files (not owned, outlives this).
    // Throws InputError for a file that cannot be read, is no RIFF/WAVE file,
    // or holds anything but 16-bit PCM.
    WavInput(platform::Files& files, const std::string& path);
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
    // Reads size bytes at offset (fewer only at the end of the file); false
    // when the read fails.
    bool readAt(std::uint64_t offset, std::uint8_t* to, std::size_t size, std::size_t& got) const;

    platform::Files& files_;
    std::string path_;
    platform::FileHandle file_ = platform::INVALID_HANDLE_VALUE;
    WaveFormatEx format_;
    std::uint64_t dataOffset_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t promisedFrames_ = 0;
    bool truncated_ = false;
};

}  // namespace sonivell::replay
