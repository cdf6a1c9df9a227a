/*
 * Opens a WAV file through the file service, walks its RIFF chunks to find the format and the
 * data, and then serves frames from the data chunk by their offset on demand. The constructor
 * accepts only 16-bit PCM, given either as plain PCM or through the extensible record. It stores
 * the format as plain PCM, with the block align and byte rate derived from the channel count.
 * Every read, of the header or of samples, goes through readAt, which splits large reads and stops
 * short at the file's end.
 */
#include "replay/WavInput.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

namespace sonivell::replay {

namespace {

// The tag of the extensible record, whose real format tag sits at offset 24 of the chunk.
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// RIFF sizes of writers that did not know the length when they began.
constexpr std::uint32_t kUnknownLength = 0xFFFFFFFF;
// The largest channel count whose frame size, channels × 2 bytes, still fits in 16 bits: 32767
// channels give 65534 bytes.
constexpr std::uint16_t kMaxChannels = 0xFFFF / 2;

// Decodes little-endian byte by byte, as RIFF fields are stored, whatever the host's byte order.
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

}  // namespace

WavInput::WavInput(platform::Files& files, const std::string& path) : files_(files), path_(path) {
    // errno is cleared so that the message can tell a system error from a failure that set none.
    errno = 0;
    file_ = files_.createFile(path, platform::GENERIC_READ, platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE,
                              platform::OPEN_EXISTING);
    if (file_ == platform::INVALID_HANDLE_VALUE) {
        throw InputError(path + ": " + (errno != 0 ? std::strerror(errno) : "not a file that can be read"));
    }
    const std::int64_t length = files_.getFileSize(file_);
    // Closes the handle and marks it invalid before throwing, since a constructor that throws runs
    // no destructor.
    const auto fail = [&](const std::string& why) {
        files_.closeHandle(file_);
        file_ = platform::INVALID_HANDLE_VALUE;
        throw InputError(path + ": " + why);
    };
    if (length < 0) fail("its length cannot be read");
    const auto fileSize = static_cast<std::uint64_t>(length);
    // True only when all want bytes arrive. A short read at the file's end counts as a failure
    // here.
    const auto readWhole = [&](std::uint64_t offset, std::uint8_t* to, std::size_t want) {
        std::size_t got = 0;
        return readAt(offset, to, want, got) && got == want;
    };

    std::uint8_t head[12];
    if (!readWhole(0, head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        fail("not a WAV file (no RIFF/WAVE header)");
    }
    bool haveFormat = false;
    // The first chunk follows the 12-byte RIFF/WAVE header.
    std::uint64_t at = 12;
    for (;;) {
        std::uint8_t chunk[8];
        if (!readWhole(at, chunk, sizeof chunk)) {
            // Running out of chunks ends the search, and the message names whichever of format or
            // data is still missing.
            fail(haveFormat ? "no audio data in the WAV file" : "no format in the WAV file");
        }
        const std::uint32_t size = le32(chunk + 4);
        const std::uint64_t body = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            std::uint8_t fmt[40] = {};
            // At most 40 bytes are read, which is enough to reach the sub-format at offset 24. The
            // rest of a longer chunk is skipped.
            const std::size_t want = std::min<std::uint32_t>(size, sizeof fmt);
            if (size < 16 || !readWhole(body, fmt, want)) fail("a broken format chunk");
            std::uint16_t tag = le16(fmt);
            // The extensible record names its real format in its sub-format.
            if (tag == kFormatExtensible && size >= 26) tag = le16(fmt + 24);
            // The stored tag is always plain PCM, since only PCM gets past the checks below.
            format_.wFormatTag = WAVE_FORMAT_PCM;
            format_.nChannels = le16(fmt + 2);
            format_.nSamplesPerSec = le32(fmt + 4);
            format_.wBitsPerSample = le16(fmt + 14);
            if (tag != WAVE_FORMAT_PCM) fail("not PCM audio (format tag " + std::to_string(tag) + "); only 16-bit PCM is read");
            if (format_.wBitsPerSample != 16) {
                fail(std::to_string(format_.wBitsPerSample) + "-bit samples; only 16-bit PCM is read");
            }
            if (format_.nChannels == 0 || format_.nSamplesPerSec == 0) fail("no channels or no sample rate");
            // A frame's size must fit the format's 16-bit block align.
            if (format_.nChannels > kMaxChannels) {
                fail(std::to_string(format_.nChannels) + " channels; at most " + std::to_string(kMaxChannels) +
                     " are read");
            }
            // Derived rather than read: 2 channels at 48000 Hz give a block align of 4 and 192000
            // bytes a second.
            format_.nBlockAlign = static_cast<std::uint16_t>(format_.nChannels * 2);
            format_.nAvgBytesPerSec = format_.nBlockAlign * format_.nSamplesPerSec;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) fail("audio data before the format");
            dataOffset_ = body;
            // The data bytes the file really holds. A size of kUnknownLength takes all of them,
            // and any other size is capped by them.
            const std::uint64_t present = fileSize > body ? fileSize - body : 0;
            const std::uint64_t promised = size == kUnknownLength ? present : size;
            const std::uint64_t bytes = std::min(present, promised);
            // A partial trailing frame is dropped: 10 bytes at a block align of 4 give 2 frames.
            frames_ = bytes / format_.nBlockAlign;
            promisedFrames_ = promised / format_.nBlockAlign;
            truncated_ = present < promised;
            break;
        }
        // Chunks are padded to an even length, so an odd size skips one extra byte. For example,
        // size 5 moves the next chunk 8+5+1 = 14 bytes past at.
        at = body + size + (size & 1u);
    }
}

WavInput::~WavInput() {
    if (file_ != platform::INVALID_HANDLE_VALUE) files_.closeHandle(file_);
}

bool WavInput::readAt(std::uint64_t offset, std::uint8_t* to, std::size_t size, std::size_t& got) const {
    got = 0;
    // The file service reads at most 4 GiB a call.
    while (got < size) {
        // Each call asks for at most 1 GiB, so the count always fits the 32-bit length readFileAt
        // takes.
        const auto want = static_cast<std::uint32_t>(std::min<std::size_t>(size - got, 1u << 30));
        std::uint32_t read = 0;
        if (!files_.readFileAt(file_, offset + got, to + got, want, read)) return false;
        got += read;
        if (read < want) break;  // the end of the file
    }
    // A short total still returns true, and callers compare got themselves.
    return true;
}

void WavInput::read(std::uint64_t first, std::uint64_t count, std::span<std::int16_t> out) const {
    const std::size_t channels = format_.nChannels;
    // The part of [first, first+count) that lies inside the data. For example, frames_=100,
    // first=98 and count=5 give 2.
    const std::uint64_t available = first < frames_ ? std::min(count, frames_ - first) : 0;
    const std::size_t bytes = static_cast<std::size_t>(available) * channels * 2;
    if (bytes > 0) {
        // The bytes land directly in out, where on a little-endian host they already are the
        // samples.
        auto* to = reinterpret_cast<std::uint8_t*>(out.data());
        std::size_t got = 0;
        errno = 0;
        if (!readAt(dataOffset_ + first * format_.nBlockAlign, to, bytes, got)) {
            throw InputError(path_ + ": " + (errno != 0 ? std::strerror(errno) : "it cannot be read"));
        }
        // frames_ was fixed when the file was opened, so a short read here means the file shrank.
        if (got != bytes) throw InputError(path_ + ": the file got shorter while being read");
        if constexpr (std::endian::native == std::endian::big) {
            // Swaps in place, forward, each sample being read from its own two bytes before they
            // are overwritten.
            for (std::size_t i = 0; i < available * channels; ++i) out[i] = static_cast<std::int16_t>(le16(to + 2 * i));
        }
    }
    // Zeroes everything from the available frames up to count, so out must hold at least count ×
    // channels samples.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(available * channels),
              out.begin() + static_cast<std::ptrdiff_t>(count * channels), std::int16_t{0});
}

}  // namespace sonivell::replay
