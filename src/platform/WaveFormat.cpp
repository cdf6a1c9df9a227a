/*
 * Converts a WaveFormatEx to and from its 18-byte little-endian record. The put helpers write each
 * field low byte first at a fixed offset and the get helpers read it back the same way, so
 * fromBytes(toBytes()) gives a record equal to the original.
 */
#include "platform/WaveFormat.h"

namespace sonivell {

namespace {

// For example, 0x1234 is stored as 0x34 and then 0x12.
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to 32 bits before it is shifted, because p[3] << 24 on a promoted int could
// reach the sign bit.
std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

std::array<std::uint8_t, WaveFormatEx::kPcmSize> WaveFormatEx::toBytes() const {
    std::array<std::uint8_t, kPcmSize> bytes{};
    put16(&bytes[0], wFormatTag);
    put16(&bytes[2], nChannels);
    put32(&bytes[4], nSamplesPerSec);
    put32(&bytes[8], nAvgBytesPerSec);
    put16(&bytes[12], nBlockAlign);
    put16(&bytes[14], wBitsPerSample);
    put16(&bytes[16], cbSize);
    return bytes;
}

// Reads bytes[0] through bytes[17], so the caller must pass at least kPcmSize readable bytes.
WaveFormatEx WaveFormatEx::fromBytes(const std::uint8_t* bytes) {
    WaveFormatEx f;
    f.wFormatTag = get16(bytes);
    f.nChannels = get16(bytes + 2);
    f.nSamplesPerSec = get32(bytes + 4);
    f.nAvgBytesPerSec = get32(bytes + 8);
    f.nBlockAlign = get16(bytes + 12);
    f.wBitsPerSample = get16(bytes + 14);
    f.cbSize = get16(bytes + 16);
    return f;
}

}  // namespace sonivell
