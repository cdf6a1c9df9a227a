#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sonivell::testing {

// A recording as the tests check it: the 46-byte header the encoder writes,
// the sizes it states against the real length, and the samples.
struct WavContents {
    bool headerValid = false;  // tags, format record and both sizes agree with the file
    std::uint64_t fileLength = 0;
    std::uint32_t riffSize = 0;
    std::uint32_t dataSize = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::vector<std::int16_t> samples;
};

inline std::uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

inline WavContents readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WavContents wav;
    wav.fileLength = bytes.size();
    if (bytes.size() < 46) return wav;
    const unsigned char* b = bytes.data();
    wav.riffSize = le32(b + 4);
    wav.channels = le16(b + 22);
    wav.sampleRate = le32(b + 24);
    wav.dataSize = le32(b + 42);
    wav.headerValid = std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WAVEfmt ", 8) == 0 &&
                      le32(b + 16) == 18 && le16(b + 20) == 1 && le16(b + 34) == 16 &&
                      std::memcmp(b + 38, "data", 4) == 0 && wav.riffSize == bytes.size() - 8 &&
                      wav.dataSize == bytes.size() - 46 && wav.dataSize % 4 == 0;
    wav.samples.resize((bytes.size() - 46) / 2);
    std::memcpy(wav.samples.data(), b + 46, wav.samples.size() * 2);
    return wav;
}

}  // namespace sonivell::testing
