#include "replay/WavInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

namespace sonivell::replay {

namespace {

constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// RIFF sizes of writers that did not know the length when they began.
constexpr std::uint32_t kUnknownLength = 0xFFFFFFFF;

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Reads exactly size bytes at offset; fewer only at the end of the file.
std::size_t readAt(int fd, std::uint64_t offset, std::uint8_t* to, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, to + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return static_cast<std::size_t>(-1);
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace

WavInput::WavInput(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw InputError(path + ": " + std::strerror(errno));
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd_);
        throw InputError(path + ": not a regular file");
    }
    const auto fileSize = static_cast<std::uint64_t>(info.st_size);
    const auto fail = [&](const std::string& why) {
        ::close(fd_);
        fd_ = -1;
        throw InputError(path + ": " + why);
    };

    std::uint8_t head[12];
    if (readAt(fd_, 0, head, sizeof head) != sizeof head || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        fail("not a WAV file (no RIFF/WAVE header)");
    }
    bool haveFormat = false;
    std::uint64_t at = 12;
    for (;;) {
        std::uint8_t chunk[8];
        if (readAt(fd_, at, chunk, sizeof chunk) != sizeof chunk) {
            fail(haveFormat ? "no audio data in the WAV file" : "no format in the WAV file");
        }
        const std::uint32_t size = le32(chunk + 4);
        const std::uint64_t body = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            std::uint8_t fmt[40] = {};
            const std::size_t want = std::min<std::uint32_t>(size, sizeof fmt);
            if (size < 16 || readAt(fd_, body, fmt, want) != want) fail("a broken format chunk");
            std::uint16_t tag = le16(fmt);
            // The extensible record names its real format in its sub-format.
            if (tag == kFormatExtensible && size >= 26) tag = le16(fmt + 24);
            format_.wFormatTag = WAVE_FORMAT_PCM;
            format_.nChannels = le16(fmt + 2);
            format_.nSamplesPerSec = le32(fmt + 4);
            format_.wBitsPerSample = le16(fmt + 14);
            format_.nBlockAlign = static_cast<std::uint16_t>(format_.nChannels * 2);
            format_.nAvgBytesPerSec = format_.nBlockAlign * format_.nSamplesPerSec;
            if (tag != WAVE_FORMAT_PCM) fail("not PCM audio (format tag " + std::to_string(tag) + "); only 16-bit PCM is read");
            if (format_.wBitsPerSample != 16) {
                fail(std::to_string(format_.wBitsPerSample) + "-bit samples; only 16-bit PCM is read");
            }
            if (format_.nChannels == 0 || format_.nSamplesPerSec == 0) fail("no channels or no sample rate");
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) fail("audio data before the format");
            dataOffset_ = body;
            const std::uint64_t present = fileSize > body ? fileSize - body : 0;
            const std::uint64_t promised = size == kUnknownLength ? present : size;
            const std::uint64_t bytes = std::min(present, promised);
            frames_ = bytes / format_.nBlockAlign;
            promisedFrames_ = promised / format_.nBlockAlign;
            truncated_ = present < promised;
            break;
        }
        at = body + size + (size & 1u);
    }
}

WavInput::~WavInput() {
    if (fd_ >= 0) ::close(fd_);
}

void WavInput::read(std::uint64_t first, std::uint64_t count, std::span<std::int16_t> out) const {
    const std::size_t channels = format_.nChannels;
    const std::uint64_t available = first < frames_ ? std::min(count, frames_ - first) : 0;
    const std::size_t bytes = static_cast<std::size_t>(available) * channels * 2;
    if (bytes > 0) {
        auto* to = reinterpret_cast<std::uint8_t*>(out.data());
        if (readAt(fd_, dataOffset_ + first * format_.nBlockAlign, to, bytes) != bytes) {
            throw InputError(path_ + ": " + (errno != 0 ? std::strerror(errno) : "the file got shorter while being read"));
        }
        if constexpr (std::endian::native == std::endian::big) {
            for (std::size_t i = 0; i < available * channels; ++i) out[i] = static_cast<std::int16_t>(le16(to + 2 * i));
        }
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(available * channels),
              out.begin() + static_cast<std::ptrdiff_t>(count * channels), std::int16_t{0});
}

}  // namespace sonivell::replay
