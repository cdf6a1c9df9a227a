#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sonivell::test {

// Writes interleaved samples (left, right, left, ...) as a 44100 Hz stereo
// 16-bit PCM WAV file with the plain 44-byte header, for a player or the
// simulated device to play; true when the whole file was written.
[[nodiscard]] bool writeStereoWav16(const std::string& path, std::span<const std::int16_t> samples);

}  // namespace sonivell::test
