#pragma once

#include <cstdint>
#include <string>

namespace sonivell::testing {

// A cursor (type 2) or icon (type 1) file: one 32 x 32 image of 32-bit
// pixels, opaque blue; a cursor's entry carries the hot spot.
inline std::string iconFile(std::uint16_t type, std::uint16_t hotX, std::uint16_t hotY) {
    std::string data;
    auto u8 = [&](unsigned v) { data.push_back(static_cast<char>(v & 0xFF)); };
    auto u16 = [&](unsigned v) { u8(v); u8(v >> 8); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF); u16(v >> 16); };
    constexpr unsigned kPixels = 32 * 32 * 4;
    constexpr unsigned kMask = 32 * 4;
    u16(0); u16(type); u16(1);                                   // directory
    u8(32); u8(32); u8(0); u8(0); u16(hotX); u16(hotY);          // entry
    u32(40 + kPixels + kMask); u32(22);
    u32(40); u32(32); u32(64); u16(1); u16(32); u32(0); u32(kPixels + kMask); u32(0); u32(0); u32(0); u32(0);
    for (unsigned i = 0; i < 32 * 32; ++i) { u8(0xC0); u8(0x40); u8(0x10); u8(0xFF); }  // opaque blue
    for (unsigned i = 0; i < kMask; ++i) u8(0);
    return data;
}

}  // namespace sonivell::testing
