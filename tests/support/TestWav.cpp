/*
 * Builds the whole WAV file in memory, a 44-byte RIFF header followed by the samples, all
 * little-endian, and then writes it in one go.
 */
#include "support/TestWav.h"

#include <fstream>
#include <vector>

namespace sonivell::test {

namespace {

void putLe(std::vector<char>& bytes, std::uint32_t value, int size) {
    // Writes the low size bytes of value, least significant first: 0x12345678 with size 2 gives
    // 0x78, 0x56.
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void putTag(std::vector<char>& bytes, const char* tag) { bytes.insert(bytes.end(), tag, tag + 4); }

}  // namespace

bool writeStereoWav16(const std::string& path, std::span<const std::int16_t> samples) {
    constexpr std::uint32_t kRate = 44100;
    constexpr std::uint16_t kChannels = 2;
    constexpr std::uint16_t kBlockAlign = kChannels * 2;
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);

    std::vector<char> bytes;
    bytes.reserve(44 + dataBytes);
    putTag(bytes, "RIFF");
    // The RIFF size counts everything after this field, which is the 36 remaining header bytes
    // plus the data.
    putLe(bytes, 36 + dataBytes, 4);
    putTag(bytes, "WAVE");
    putTag(bytes, "fmt ");
    putLe(bytes, 16, 4);
    putLe(bytes, 1, 2);  // PCM
    putLe(bytes, kChannels, 2);
    putLe(bytes, kRate, 4);
    // Byte rate: 44100 frames times 4 bytes per frame is 176400 bytes per second.
    putLe(bytes, kRate * kBlockAlign, 4);
    putLe(bytes, kBlockAlign, 2);
    putLe(bytes, 16, 2);
    putTag(bytes, "data");
    putLe(bytes, dataBytes, 4);
    // The cast to uint16_t keeps the two's-complement bits, so -1 is written as FF FF.
    for (const std::int16_t s : samples) putLe(bytes, static_cast<std::uint16_t>(s), 2);

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The stream's state after close shows whether both the write and the close succeeded.
    return static_cast<bool>(out);
}

}  // namespace sonivell::test
