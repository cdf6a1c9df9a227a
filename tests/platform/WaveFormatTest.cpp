/*
 * Checks that WaveFormatEx writes the 18-byte format record of a WAV file and reads it back equal.
 */
#include <gtest/gtest.h>

#include "platform/WaveFormat.h"

namespace {

TEST(WaveFormat, pcmStereoRecordHasTheFileLayout) {
    // 44100 frames per second of 4-byte blocks (2 channels of 16 bits) give 176400 bytes per
    // second.
    sonivell::WaveFormatEx f{1, 2, 44100, 176400, 4, 16, 0};
    const auto bytes = f.toBytes();
    const std::array<std::uint8_t, 18> expected{0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10,
                                                0xB1, 0x02, 0x00, 0x04, 0x00, 0x10, 0x00, 0x00, 0x00};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(sonivell::WaveFormatEx::fromBytes(bytes.data()), f);
}

}  // namespace
