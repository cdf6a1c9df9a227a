/*
 * Holds the format record as plain zero-initialised fields. The byte offsets follow this order:
 * tag 0, channels 2, rate 4, byte rate 8, block align 12, bits 14, cbSize 16.
 */
#pragma once

#include <array>
#include <cstdint>

namespace sonivell {

inline constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

// The WAVEFORMATEX record: 18 bytes little-endian for PCM (cbSize 0).
struct WaveFormatEx {
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;

    // toBytes writes exactly this many bytes, so cbSize is stored but no extra bytes follow it.
    static constexpr std::size_t kPcmSize = 18;

    [[nodiscard]] std::array<std::uint8_t, kPcmSize> toBytes() const;
    static WaveFormatEx fromBytes(const std::uint8_t* bytes);
    bool operator==(const WaveFormatEx&) const = default;
};

}  // namespace sonivell
