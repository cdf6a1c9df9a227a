// Conversion streams on the system's ACM (under Wine here): a change of rate,
// channels or sample size gives the length the formats call for and the
// samples ACM's PCM converter makes; misuse gets ACM's error codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "encoder/EncoderWAV.h"
#include "platform/WaveFormat.h"
#include "platform/sim/SimFiles.h"
#include "platform/sim/SimFormatChooser.h"
#include "platform/win32/AcmConversionStreams.h"
#include "support/EncoderTestSupport.h"

using namespace sonivell;
using namespace sonivell::platform;
using sonivell::platform::win32::AcmConversionStreams;

namespace {

// Builds an 18-byte PCM format record: block align is the bytes per frame and the byte rate is the
// rate times that, so pcm(44100, 2, 16) gives an align of 4, 176400 bytes per second and cbSize 0.
std::array<std::uint8_t, WaveFormatEx::kPcmSize> pcm(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits) {
    const auto align = static_cast<std::uint16_t>(channels * bits / 8);
    return WaveFormatEx{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0}.toBytes();
}

// One second of 44.1 kHz stereo 16-bit: a 1 kHz tone at 0.3 of full scale on
// the left, at 0.2 on the right.
std::vector<std::uint8_t> toneSecond() {
    // 44100 frames of 4 bytes make 176400 bytes, and a thousand cycles over the second give a
    // thousand upward zero crossings.
    std::vector<std::uint8_t> bytes(44100 * 4);
    for (std::size_t i = 0; i < 44100; ++i) {
        const double phase = 2 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 44100.0;
        // 0.3 × 32767 puts the left peak near 9830; lround rounds before the cast to 16 bits.
        const auto left = static_cast<std::int16_t>(std::lround(0.3 * 32767 * std::sin(phase)));
        const auto right = static_cast<std::int16_t>(std::lround(0.2 * 32767 * std::sin(phase)));
        std::memcpy(&bytes[i * 4], &left, 2);
        std::memcpy(&bytes[i * 4 + 2], &right, 2);
    }
    return bytes;
}

// Samples of one channel, as fractions of full scale.
std::vector<double> channel(const std::vector<std::uint8_t>& bytes, std::uint16_t channels, std::uint16_t bits,
                            std::uint16_t which) {
    std::vector<double> out;
    const std::size_t frame = channels * bits / 8u;
    // Starts at the channel's byte offset within the frame and steps a whole frame, stopping
    // before a sample that would run past the end; for stereo 16-bit, channel 1 starts at byte 2.
    for (std::size_t at = which * bits / 8u; at + bits / 8u <= bytes.size(); at += frame) {
        if (bits == 8) {
            // 8-bit PCM is unsigned with silence at 128, so 128 maps to 0 and 255 to about 0.99;
            // 16-bit samples are signed and divided by 32768.
            out.push_back((static_cast<int>(bytes[at]) - 128) / 128.0);
        } else {
            std::int16_t v = 0;
            std::memcpy(&v, &bytes[at], 2);
            out.push_back(v / 32768.0);
        }
    }
    return out;
}

double peak(const std::vector<double>& samples) {
    double p = 0;
    // Skips the first tenth of the samples, where a converter may still be settling, and returns
    // the largest magnitude among the rest.
    for (std::size_t i = samples.size() / 10; i < samples.size(); ++i) p = std::max(p, std::abs(samples[i]));
    return p;
}

// Upward zero crossings per second: the tone's frequency.
double frequency(const std::vector<double>& samples, double rate) {
    std::size_t crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) crossings += samples[i - 1] < 0 && samples[i] >= 0;
    // Scales the crossings by samples per second: 1000 crossings in 22050 samples at rate 22050
    // give 1000.
    return static_cast<double>(crossings) * rate / static_cast<double>(samples.size());
}

// Result starts as an error, so a stream that fails to open reports failure with no bytes and
// nothing used.
struct Converted {
    MmResult result = MMSYSERR_ERROR;
    std::uint32_t sourceUsed = 0;
    std::vector<std::uint8_t> bytes;
};

// Converts the input in one call into room that size() asked for.
Converted convertOnce(AcmConversionStreams& acm, const std::array<std::uint8_t, 18>& from,
                      const std::array<std::uint8_t, 18>& to, std::vector<std::uint8_t> input) {
    Converted c;
    StreamHandle stream = 0;
    // A failed open returns at once with ACM's code, leaving sourceUsed at 0 and bytes empty.
    if ((c.result = acm.open(stream, from.data(), 18, to.data(), 18, 0)) != MMSYSERR_NOERROR) return c;
    std::uint32_t room = 0;
    // ACM_STREAMSIZEF_SOURCE asks how many destination bytes the input length can need, so the
    // output buffer is sized before the header is prepared.
    EXPECT_EQ(acm.size(stream, static_cast<std::uint32_t>(input.size()), room, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
    std::vector<std::uint8_t> out(room);
    StreamHeader header;
    header.cbStruct = kStreamHeaderSize;
    header.pbSrc = input.data();
    header.cbSrcLength = static_cast<std::uint32_t>(input.size());
    header.pbDst = out.data();
    header.cbDstLength = room;
    // Convert refuses an unprepared header, so preparing must come first; it also sets the
    // prepared bit checked next.
    EXPECT_EQ(acm.prepareHeader(stream, header, 0), MMSYSERR_NOERROR);
    EXPECT_TRUE(header.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED);
    // Block alignment has ACM convert only whole source blocks; the callers check that all of the
    // input was used.
    c.result = acm.convert(stream, header, ACM_STREAMCONVERTF_BLOCKALIGN);
    c.sourceUsed = header.cbSrcLengthUsed;
    // The buffer was sized to the upper bound, and trimming to cbDstLengthUsed keeps just the
    // bytes written.
    out.resize(header.cbDstLengthUsed);
    c.bytes = out;
    EXPECT_TRUE(header.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE);
    // Unpreparing before closing, and closing every stream opened here, brings openCount back to
    // zero after each call.
    EXPECT_EQ(acm.unprepareHeader(stream, header, 0), MMSYSERR_NOERROR);
    EXPECT_FALSE(header.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED);
    EXPECT_EQ(acm.close(stream, 0), MMSYSERR_NOERROR);
    return c;
}

TEST(AcmConversionStreams, aChangeOfRateChannelsOrSampleSizeGivesTheRightLengthAndTheTone) {
    struct Case {
        const char* what;
        std::uint32_t rate;
        std::uint16_t channels;
        std::uint16_t bits;
    };
    // Each case converts the same second of 44.1 kHz stereo 16-bit and changes the rate, the
    // channel count, the sample size or all three.
    const Case cases[] = {
        {"the same format", 44100, 2, 16},
        {"half the rate", 22050, 2, 16},
        {"a higher rate", 48000, 2, 16},
        {"mono", 44100, 1, 16},
        {"8 bits", 44100, 2, 8},
        {"all three", 11025, 1, 8},
    };
    AcmConversionStreams acm;
    const std::vector<std::uint8_t> tone = toneSecond();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Converted out = convertOnce(acm, pcm(44100, 2, 16), pcm(c.rate, c.channels, c.bits), tone);
        ASSERT_EQ(out.result, MMSYSERR_NOERROR);
        EXPECT_EQ(out.sourceUsed, tone.size());
        // One second in, one second out, within a frame or two.
        const double frames = static_cast<double>(out.bytes.size()) / (c.channels * c.bits / 8.0);
        EXPECT_NEAR(frames, c.rate, 2.0);
        // The output must end on a whole frame.
        EXPECT_EQ(out.bytes.size() % (c.channels * c.bits / 8u), 0u);

        const std::vector<double> left = channel(out.bytes, c.channels, c.bits, 0);
        // Frequency takes the target rate as samples per second, so the tone must stay at 1000 Hz
        // whatever rate is chosen.
        EXPECT_NEAR(frequency(left, c.rate), 1000.0, 10.0);
        if (c.channels == 2) {
            EXPECT_NEAR(peak(left), 0.3, 0.02);
            EXPECT_NEAR(peak(channel(out.bytes, 2, c.bits, 1)), 0.2, 0.02);
        } else {
            // ACM's PCM converter makes mono by summing the channels, not by
            // averaging them: 0.3 + 0.2 (clipped where the sum passes full scale).
            EXPECT_NEAR(peak(left), 0.5, 0.02);
        }
    }
    // convertOnce closes every stream it opens, so none remain after all the cases.
    EXPECT_EQ(acm.openCount(), 0u);
}

TEST(AcmConversionStreams, theSameFormatComesThroughByteForByte) {
    AcmConversionStreams acm;
    const std::vector<std::uint8_t> tone = toneSecond();
    const Converted out = convertOnce(acm, pcm(44100, 2, 16), pcm(44100, 2, 16), tone);
    ASSERT_EQ(out.result, MMSYSERR_NOERROR);
    // Identical formats must pass the samples through unchanged, not merely keep the length.
    EXPECT_EQ(out.bytes, tone);
}

TEST(AcmConversionStreams, misuseGetsItsErrorCodeAndLeavesNothingOpen) {
    AcmConversionStreams acm;
    const auto from = pcm(44100, 2, 16);
    const auto to = pcm(22050, 1, 16);
    // The handle starts at a marker value so the test can see that failed opens leave it alone.
    StreamHandle stream = 0x55;
    // Records: too short, a tag nobody converts, a PCM record that does not add up.
    EXPECT_EQ(acm.open(stream, from.data(), 10, to.data(), 18, 0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(acm.open(stream, nullptr, 18, to.data(), 18, 0), MMSYSERR_INVALPARAM);
    auto unknown = to;
    // The first two bytes of the record are the format tag.
    unknown[0] = 0x77;
    unknown[1] = 0x77;
    EXPECT_EQ(acm.open(stream, from.data(), 18, unknown.data(), 18, 0), ACMERR_NOTPOSSIBLE);
    // ACM itself would open this one (and write blocks of three bytes).
    auto badAlign = to;
    // Byte 12 is the block align, 2 for mono 16-bit; a 3 no longer matches channels times bytes
    // per sample, and the record is refused both as target and as source.
    badAlign[12] = 3;
    EXPECT_EQ(acm.open(stream, from.data(), 18, badAlign.data(), 18, 0), ACMERR_NOTPOSSIBLE);
    EXPECT_EQ(acm.open(stream, badAlign.data(), 18, to.data(), 18, 0), ACMERR_NOTPOSSIBLE);
    EXPECT_EQ(stream, StreamHandle{0x55}) << "set on failure";
    EXPECT_EQ(acm.openCount(), 0u);

    ASSERT_EQ(acm.open(stream, from.data(), 18, to.data(), 18, 0), MMSYSERR_NOERROR);
    std::uint32_t size = 7;
    // 0x10 is neither the source nor the destination flag, and a refused size call leaves the out
    // value untouched.
    EXPECT_EQ(acm.size(stream, 4000, size, 0x10), MMSYSERR_INVALFLAG);
    EXPECT_EQ(size, 7u);
    ASSERT_EQ(acm.size(stream, 4000, size, ACM_STREAMSIZEF_DESTINATION), MMSYSERR_NOERROR);
    EXPECT_EQ(size, 4000u * 4);  // 2000 bytes of mono at half the rate come from 4000 stereo frames' bytes

    std::vector<std::uint8_t> in(4000), out(1000);
    StreamHeader header;
    header.cbStruct = kStreamHeaderSize;
    header.pbSrc = in.data();
    header.cbSrcLength = 4000;
    header.pbDst = out.data();
    header.cbDstLength = 1000;
    // Converting or unpreparing a header that was never prepared gets ACMERR_UNPREPARED.
    EXPECT_EQ(acm.convert(stream, header, 0), ACMERR_UNPREPARED);
    EXPECT_EQ(acm.unprepareHeader(stream, header, 0), ACMERR_UNPREPARED);
    StreamHeader small = header;
    small.cbStruct = 20;
    // A cbStruct of 20 is below the header size the streams require, so preparing is refused.
    EXPECT_EQ(acm.prepareHeader(stream, small, 0), MMSYSERR_INVALPARAM);
    ASSERT_EQ(acm.prepareHeader(stream, header, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(acm.prepareHeader(stream, header, 0), MMSYSERR_INVALPARAM) << "prepared twice";
    // Longer than prepared, or another buffer: refused.
    header.cbSrcLength = 4004;
    // A source length above the prepared one is refused, and 0x1000 is not a flag that convert
    // accepts.
    EXPECT_EQ(acm.convert(stream, header, 0), MMSYSERR_INVALPARAM);
    header.cbSrcLength = 4000;
    EXPECT_EQ(acm.convert(stream, header, 0x1000), MMSYSERR_INVALFLAG);
    // Shorter is fine.
    header.cbSrcLength = 400;
    // 400 source bytes are 100 stereo frames; at half the rate they become 50 mono frames of 2
    // bytes, the 100 destination bytes checked below.
    ASSERT_EQ(acm.convert(stream, header, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
    EXPECT_EQ(header.cbSrcLengthUsed, 400u);
    EXPECT_EQ(header.cbDstLengthUsed, 100u);
    // Restores the prepared length, which the later calls use.
    header.cbSrcLength = 4000;

    // Unknown and closed handles.
    const StreamHandle other = stream + 0x100;
    EXPECT_EQ(acm.size(other, 4000, size, ACM_STREAMSIZEF_SOURCE), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(acm.prepareHeader(other, header, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(acm.convert(other, header, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(acm.unprepareHeader(other, header, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(acm.close(other, 0), MMSYSERR_INVALHANDLE);
    // A close with a header still prepared unprepares it first.
    EXPECT_EQ(acm.close(stream, 0), MMSYSERR_NOERROR);
    // Once closed, the handle is unknown to every call.
    EXPECT_EQ(acm.close(stream, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(acm.convert(stream, header, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(acm.openCount(), 0u);
}

TEST(AcmConversionStreams, theFormatsOfferedFor16BitStereoOpenAndIncludePlainPcm) {
    AcmConversionStreams acm;
    const auto from = pcm(44100, 2, 16);
    // Lists the formats ACM offers as targets for a 44.1 kHz stereo 16-bit source, each with its
    // full record, tag name and description.
    const std::vector<FormatDetails> formats = acm.convertibleFormats(from.data(), 18);
    ASSERT_FALSE(formats.empty());
    bool pcm22Mono = false;
    for (const FormatDetails& f : formats) {
        SCOPED_TRACE(f.description);
        ASSERT_GE(f.record.size(), 18u);
        EXPECT_FALSE(f.tagName.empty());
        EXPECT_FALSE(f.description.empty());
        const WaveFormatEx format = WaveFormatEx::fromBytes(f.record.data());
        // Compares parsed records, so the list must hold exactly the 22050 Hz mono 16-bit PCM
        // record.
        pcm22Mono |= format == WaveFormatEx::fromBytes(pcm(22050, 1, 16).data());
        if (format.wFormatTag == WAVE_FORMAT_PCM) {
            EXPECT_EQ(f.tagName, "PCM");
            // Plain PCM records carry no extra bytes.
            EXPECT_EQ(format.cbSize, 0);
        }
        // Every one opens.
        StreamHandle stream = 0;
        // Passes the record's own length, since records for other tags can be longer than 18
        // bytes.
        ASSERT_EQ(acm.open(stream, from.data(), 18, f.record.data(), static_cast<std::uint32_t>(f.record.size()), 0),
                  MMSYSERR_NOERROR);
        EXPECT_EQ(acm.close(stream, 0), MMSYSERR_NOERROR);
    }
    EXPECT_TRUE(pcm22Mono);
    // A 4-byte source record is too short to read, so nothing is offered.
    EXPECT_TRUE(acm.convertibleFormats(from.data(), 4).empty());
}

// The WAV encoder with ACM doing the conversion, as on Windows: a second of
// the tone captured in ten-kilobyte buffers becomes a second of 22.05 kHz
// mono in the file, its header saying so.
TEST(AcmConversionStreams, theWavEncoderWritesWhatAcmConvertsBufferByBuffer) {
    test::TempDir dir;
    platform::sim::SimFiles files;
    AcmConversionStreams acm;
    platform::sim::SimFormatChooser chooser;
    EncoderWAV encoder{files, acm, chooser};
    const auto to = pcm(22050, 1, 16);
    // The target format is set before EncoderInit, which takes the source rate and channels and
    // the file path.
    encoder.SetFormat(to.data(), 18, "22.05 kHz 16 Bit Mono", "PCM");
    const std::string path = dir.file("converted.wav");
    ASSERT_EQ(encoder.EncoderInit(44100, 2, path), EncoderStatus::Success);
    const std::vector<std::uint8_t> tone = toneSecond();
    for (std::size_t at = 0; at < tone.size(); at += 10240) {
        // 176400 bytes make 17 buffers of 10240 and a last one of 2320.
        const auto length = static_cast<std::int32_t>(std::min<std::size_t>(10240, tone.size() - at));
        std::int32_t used = 0;
        ASSERT_EQ(encoder.Encode(tone.data() + at, length, used), EncoderStatus::Success);
        // The encoder must take each buffer whole.
        EXPECT_EQ(used, length);
    }
    ASSERT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    // Closing the encoder must also close the conversion stream it opened.
    EXPECT_EQ(acm.openCount(), 0u);

    // The chunks after "RIFF" size "WAVE": "fmt " then "data".
    const std::vector<std::uint8_t> file = test::readBytes(path);
    ASSERT_GE(file.size(), 44u);
    // Byte 12 follows the "RIFF" tag, its size and "WAVE"; each chunk then has a 4-byte id and a
    // 4-byte little-endian length.
    std::size_t at = 12;
    std::size_t data = 0;
    std::uint32_t dataLength = 0;
    while (at + 8 <= file.size()) {
        const std::string id(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + 4));
        std::uint32_t length = 0;
        std::memcpy(&length, &file[at + 4], 4);
        if (id == "fmt ") {
            EXPECT_EQ(WaveFormatEx::fromBytes(&file[at + 8]), WaveFormatEx::fromBytes(to.data()));
        }
        if (id == "data") {
            data = at + 8;
            dataLength = length;
            break;
        }
        // Chunks are padded to an even length, so an odd length skips one more byte.
        at += 8 + length + (length & 1);
    }
    ASSERT_GT(data, 0u) << "no data chunk";
    // The data chunk must be last and run to the end of the file.
    EXPECT_EQ(dataLength, file.size() - data);
    // At two bytes per 16-bit mono sample, the second should give about 22050 samples.
    EXPECT_NEAR(dataLength / 2.0, 22050.0, 20.0);
    const std::vector<double> samples = channel({file.begin() + static_cast<std::ptrdiff_t>(data), file.end()}, 1, 16, 0);
    EXPECT_NEAR(frequency(samples, 22050), 1000.0, 10.0);
    // Mono made by summing 0.3 and 0.2 peaks near 0.5.
    EXPECT_NEAR(peak(samples), 0.5, 0.02);
}

}  // namespace
