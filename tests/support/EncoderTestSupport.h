#pragma once

#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "support/TempFolder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace sonivell::test {

// A folder of its own for each test, removed afterwards.
class TempDir {
public:
    TempDir() {
        const std::filesystem::path folder = test::MakeTempFolder("sonivell-encoder-");
        if (folder.empty()) std::abort();
        path_ = folder.string();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] std::string file(const std::string& name) const { return path_ + "/" + name; }
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

#ifndef _WIN32
// Places where no recording can be made: a missing folder, a file taken for
// a folder, the folder itself, an empty name, and a read-only folder (for
// root, whom permissions do not stop, a read-only file system). `extension`
// names the files (".wav", ".flac").
inline std::vector<std::string> unwritablePaths(const TempDir& dir, const std::string& extension) {
    writeBytes(dir.file("plain"), {1});
    std::vector<std::string> paths{dir.file("missing/x" + extension), dir.file("plain/x" + extension), dir.path(), ""};
    std::filesystem::create_directory(dir.file("readonly"));
    std::filesystem::permissions(dir.file("readonly"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    paths.push_back(::geteuid() == 0 ? "/sys/sonivell-test" + extension : dir.file("readonly/x" + extension));
    return paths;
}
#endif

inline std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b.at(at)) | (static_cast<std::uint32_t>(b.at(at + 1)) << 8) |
           (static_cast<std::uint32_t>(b.at(at + 2)) << 16) | (static_cast<std::uint32_t>(b.at(at + 3)) << 24);
}

inline std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

// Bytes that differ from buffer to buffer and from position to position, so
// a lost, doubled or shifted buffer shows.
inline std::vector<std::uint8_t> pattern(std::size_t n, std::uint32_t seed = 1) {
    std::vector<std::uint8_t> bytes(n);
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

// A RIFF/WAVE file as the encoder lays it out: one fmt chunk, one data
// chunk, nothing else.
struct WaveLayout {
    std::uint32_t riffSize = 0;
    std::vector<std::uint8_t> format;
    std::uint32_t dataSize = 0;
    std::size_t dataOffset = 0;
};

inline std::optional<WaveLayout> parseWave(const std::vector<std::uint8_t>& b) {
    if (b.size() < 28 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVEfmt ", 8) != 0)
        return std::nullopt;
    WaveLayout w;
    w.riffSize = le32(b, 4);
    const std::uint32_t n = le32(b, 16);
    if (b.size() < 28 + static_cast<std::size_t>(n) || std::memcmp(b.data() + 20 + n, "data", 4) != 0)
        return std::nullopt;
    w.format.assign(b.begin() + 20, b.begin() + 20 + n);
    w.dataSize = le32(b, 24 + n);
    w.dataOffset = 28 + n;
    return w;
}

// The exact header of a file holding dataSize bytes of audio in format.
inline std::vector<std::uint8_t> expectedHeader(const std::vector<std::uint8_t>& format, std::uint32_t dataSize) {
    std::vector<std::uint8_t> h;
    auto put = [&h](const char* s) { h.insert(h.end(), s, s + 4); };
    auto put32 = [&h](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) h.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const auto n = static_cast<std::uint32_t>(format.size());
    put("RIFF");
    put32(20 + n + dataSize);
    put("WAVE");
    put("fmt ");
    put32(n);
    h.insert(h.end(), format.begin(), format.end());
    put("data");
    put32(dataSize);
    return h;
}

inline const std::vector<std::uint8_t> kCdFormat{0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10,
                                                0xB1, 0x02, 0x00, 0x04, 0x00, 0x10, 0x00, 0x00, 0x00};

}  // namespace sonivell::test
