// EncoderFLAC over the simulated file service: real files in a temporary
// folder, every call recorded and able to fail, a disk that fills up at a
// chosen length. Files are judged by the flac tool.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "encoder/EncoderFLAC.h"
#include "platform/sim/SimFiles.h"
#include "support/EncoderTestSupport.h"
#include "support/FlacTools.h"

using namespace sonivell;
using namespace sonivell::test;
using sonivell::platform::sim::SimFiles;
using FileOp = SimFiles::Op;

namespace {

constexpr std::int32_t kBuffer = 10240;  // one capture buffer: 2560 stereo frames
// One second of the fixture's format in bytes: 44100 frames × 2 channels × 2 bytes = 176400. It is
// the largest buffer Encode takes, and what MetricBytesPerSecond reports once open.
constexpr std::int32_t kSecond = 176400;
constexpr std::size_t kBlock = 4096;     // sample frames per FLAC frame at level 5

// Stereo 16-bit audio a FLAC encoder has real work with: a tone that
// changes with the seed plus a little noise, different in each channel.
std::vector<std::uint8_t> tone(std::size_t frames, std::uint32_t seed) {
    // One noise value per sample, two per frame, so each channel gets its own small offset on top
    // of the tone.
    const auto noise = pattern(frames * 2, seed);
    std::vector<std::uint8_t> bytes;
    // Four bytes per frame: two channels of two bytes each.
    bytes.reserve(frames * 4);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        // The pitch moves with the seed, e.g. seed 2 gives 200 + 74 = 274 Hz. The amplitude of
        // 9000 plus the small noise stays far inside the 16-bit range, so the cast never wraps.
        const double v = 9000 * std::sin(2 * std::numbers::pi * (200.0 + 37.0 * seed) * t);
        for (int c = 0; c < 2; ++c) {
            // The right channel carries the same tone at 0.7 of the level, so the two channels
            // differ and the encoder cannot treat them as one.
            const auto s = static_cast<std::int16_t>(std::lround(v * (c == 0 ? 1.0 : 0.7)) + (noise[2 * i + c] % 64) - 32);
            // Little-endian 16-bit PCM: low byte first, then high byte.
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s)));
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
        }
    }
    return bytes;
}

struct EncoderFLACTest : testing::Test {
    TempDir dir;
    SimFiles files;
    EncoderFLAC encoder{files};
    std::string path = dir.file("Recorded_12-06-26 091530.flac");
    // The reference every decoded file is compared with. Only buffers that Encode accepted are
    // appended, so a refused buffer is never expected back.
    std::vector<std::uint8_t> fed;  // everything encoded successfully, in order

    void SetUp() override {
        SONIVELL_NEED_FLAC_TOOLS();
    }
    void open() { ASSERT_EQ(encoder.EncoderInit(44100, 2, path), EncoderStatus::Success); }
    EncoderStatus encode(const std::vector<std::uint8_t>& bytes) {
        // Starts at -1 so that a Success which never wrote `used` fails the check below.
        std::int32_t used = -1;
        const auto status = encoder.Encode(bytes.data(), static_cast<std::int32_t>(bytes.size()), used);
        if (status == EncoderStatus::Success) {
            EXPECT_EQ(used, static_cast<std::int32_t>(bytes.size()));
            fed.insert(fed.end(), bytes.begin(), bytes.end());
        }
        return status;
    }
    // Buffers of tone until one is refused; returns that status.
    EncoderStatus encodeUntilRefused(std::uint32_t most) {
        for (std::uint32_t i = 0; i < most; ++i) {
            // Seed i gives buffer i its own pitch, so a buffer decoded out of place or dropped
            // shows up in the byte comparison.
            const auto status = encode(tone(kBuffer / 4, i));
            if (status != EncoderStatus::Success) return status;
        }
        // Every one of `most` buffers was accepted.
        return EncoderStatus::Success;
    }
    // Whether `decoded` is `fed` cut at a whole FLAC frame.
    void expectWholeFramePrefix(const std::vector<std::uint8_t>& decoded) {
        // A full frame decodes to 4096 × 4 = 16384 bytes. A file cut while recording holds only
        // whole frames, so its audio is a multiple of that.
        EXPECT_EQ(decoded.size() % (kBlock * 4), 0u);
        // More decoded audio than was fed would mean the file holds samples nobody gave it.
        ASSERT_LE(decoded.size(), fed.size());
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), fed.begin())) << "decoded audio differs";
    }
};

// ---- What it is, opening and closing ----

TEST_F(EncoderFLACTest, describesItselfAndHasMetricsOnlyWhileOpen) {
    EXPECT_EQ(encoder.Description(), "FLAC Encoder");
    EXPECT_EQ(encoder.Extension(), "flac");
    // Before open, the two known metrics report -1 and an unknown id reports 0.
    EXPECT_EQ(encoder.EncoderMetrics(MetricBlockAlign), -1);
    EXPECT_EQ(encoder.EncoderMetrics(MetricBytesPerSecond), -1);
    EXPECT_EQ(encoder.EncoderMetrics(2), 0);
    EXPECT_FALSE(encoder.IsOpen());
    EXPECT_FALSE(encoder.OutputDeleted());
    open();
    // Block align is 2 channels × 2 bytes = 4; bytes per second is 44100 × 4 = 176400.
    EXPECT_EQ(encoder.EncoderMetrics(MetricBlockAlign), 4);
    EXPECT_EQ(encoder.EncoderMetrics(MetricBytesPerSecond), kSecond);
    EXPECT_EQ(encoder.EncoderMetrics(7), 0);
    // Init while open switches to the new format. Mono at 8000 Hz gives 1 × 2 = 2 and 8000 × 2 =
    // 16000.
    ASSERT_EQ(encoder.EncoderInit(8000, 1, path), EncoderStatus::Success);
    EXPECT_EQ(encoder.EncoderMetrics(MetricBlockAlign), 2);
    EXPECT_EQ(encoder.EncoderMetrics(MetricBytesPerSecond), 16000);
}

TEST_F(EncoderFLACTest, initCreatesTheFileSharedWithAStreamHeaderOfUnknownLength) {
    open();
    const auto created = files.callsOf(FileOp::CreateFile);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].path, path);
    EXPECT_EQ(created[0].access, platform::GENERIC_WRITE);
    // Read and write sharing lets other programs open the file while it is still being recorded.
    EXPECT_EQ(created[0].shareMode, platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE);
    EXPECT_EQ(created[0].disposition, platform::CREATE_ALWAYS);
    // Already a stream any decoder opens: no audio, length unknown.
    EXPECT_EQ(flacStreamInfo(path), "44100 2 16 0");
    EXPECT_TRUE(flacTest(path).passed) << flacTest(path).said;
    // The padding keeps room for tags.
    EXPECT_GT(readBytes(path).size(), static_cast<std::size_t>(EncoderFLAC::kPaddingBytes));

    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    // Nothing is open any more, so a second close reports NoOutput.
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::NoOutput);
    EXPECT_EQ(files.openFiles(), 0u);
    EXPECT_TRUE(flacTest(path).passed);
    // A stream with a header and no frames decodes to no audio at all.
    EXPECT_EQ(flacDecode(path), std::vector<std::uint8_t>{});
}

TEST_F(EncoderFLACTest, theClosedFileDecodesToEverySampleWithLengthAndChecksum) {
    open();
    // Uneven buffers, the last block partial.
    for (const std::size_t frames : {std::size_t{2560}, std::size_t{1}, std::size_t{44100}, std::size_t{999}})
        ASSERT_EQ(encode(tone(frames, static_cast<std::uint32_t>(frames))), EncoderStatus::Success);
    // SampleFrames counts accepted frames, four bytes each.
    EXPECT_EQ(encoder.SampleFrames(), fed.size() / 4);
    ASSERT_EQ(encoder.EncoderClose(), EncoderStatus::Success);

    EXPECT_EQ(flacStreamInfo(path), "44100 2 16 " + std::to_string(fed.size() / 4));
    // An all-zero MD5 means unset; a clean close fills it in.
    EXPECT_NE(flacMd5(path), std::string(32, '0'));
    const auto tested = flacTest(path);
    EXPECT_TRUE(tested.passed) << tested.said;
    // Unlike copies taken mid-recording, the closed file draws no warning about its checksum.
    EXPECT_EQ(tested.said.find("WARNING"), std::string::npos) << tested.said;
    EXPECT_EQ(flacDecode(path), fed);
    // Lossless yet smaller than the samples.
    EXPECT_LT(readBytes(path).size(), fed.size());
}

TEST_F(EncoderFLACTest, formatsFlacCannotCarryGiveBadFormatAndCreateNoFile) {
    const std::vector<std::pair<std::int32_t, std::int16_t>> cases{
        {0, 2}, {-44100, 2}, {1048576, 2}, {44100, 0}, {44100, -1}, {44100, 9}};
    for (const auto& [rate, channels] : cases) {
        SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " channels");
        EXPECT_EQ(encoder.EncoderInit(rate, channels, path), EncoderStatus::BadFormat);
        EXPECT_FALSE(encoder.IsOpen());
    }
    // Formats are rejected before any file call is made.
    EXPECT_TRUE(files.callsOf(FileOp::CreateFile).empty());
    EXPECT_FALSE(exists(path));
}

TEST_F(EncoderFLACTest, aFileThatCannotBeCreatedOrTakeItsHeaderGivesNoOutputAndLeavesNothingOpen) {
    files.failNext(FileOp::CreateFile);
    EXPECT_EQ(encoder.EncoderInit(44100, 2, path), EncoderStatus::NoOutput);
    EXPECT_FALSE(encoder.IsOpen());
    EXPECT_FALSE(exists(path));

    // A disk too full for the stream header: an empty file, not half a header.
    files.setDiskLimit(20);
    EXPECT_EQ(encoder.EncoderInit(44100, 2, path), EncoderStatus::NoOutput);
    EXPECT_FALSE(encoder.IsOpen());
    EXPECT_EQ(files.openFiles(), 0u);
    EXPECT_EQ(readBytes(path).size(), 0u);

    // With the limit lifted, the same encoder opens and records normally, so the failed attempts
    // left no state behind.
    files.setDiskLimit(std::nullopt);
    open();
    ASSERT_EQ(encode(tone(5000, 1)), EncoderStatus::Success);
    ASSERT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    EXPECT_EQ(flacDecode(path), fed);
}

TEST_F(EncoderFLACTest, badBuffersWriteNothingAndNeverCrash) {
    // 2560 frames, exactly one capture buffer of kBuffer bytes.
    const auto audio = tone(2560, 3);
    std::int32_t used = -1;
    // Without an open file nothing is taken, even from a good buffer.
    EXPECT_EQ(encoder.Encode(audio.data(), kBuffer, used), EncoderStatus::NothingConverted);
    EXPECT_EQ(used, 0);
    open();
    struct Case {
        const char* name;
        const void* data;
        std::int32_t length;
        EncoderStatus status;
    };
    // One sample frame past the one-second maximum.
    const std::vector<std::uint8_t> tooLarge(kSecond + 4, 1);
    const std::vector<Case> cases{
        {"null", nullptr, kBuffer, EncoderStatus::NothingConverted},
        {"negative length", audio.data(), -4, EncoderStatus::NothingConverted},
        {"more than a second", tooLarge.data(), kSecond + 4, EncoderStatus::BufferTooLarge},
        {"null and empty", nullptr, 0, EncoderStatus::Success},
        {"less than a sample frame", audio.data(), 3, EncoderStatus::Success},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        used = -1;
        EXPECT_EQ(encoder.Encode(c.data, c.length, used), c.status);
        EXPECT_EQ(used, 0);
    }
    // A trailing partial sample frame is left for the caller.
    EXPECT_EQ(encoder.Encode(audio.data(), 4003, used), EncoderStatus::Success);
    EXPECT_EQ(used, 4000);
    // Set directly because this test calls Encode itself rather than the encode helper.
    fed.assign(audio.begin(), audio.begin() + 4000);
    ASSERT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    EXPECT_EQ(flacDecode(path), fed);
}

TEST_F(EncoderFLACTest, initWhileOpenCompletesTheFirstFileAndDestructionTheLast) {
    const std::string second = dir.file("second.flac");
    std::vector<std::uint8_t> first;
    {
        // A scoped encoder, so that its destructor runs at the closing brace.
        EncoderFLAC scoped(files);
        ASSERT_EQ(scoped.EncoderInit(44100, 2, path), EncoderStatus::Success);
        first = tone(7000, 1);
        std::int32_t used = 0;
        ASSERT_EQ(scoped.Encode(first.data(), static_cast<std::int32_t>(first.size()), used), EncoderStatus::Success);
        // Opening the second file finishes the first: all 7000 frames are flushed and the length
        // is written.
        ASSERT_EQ(scoped.EncoderInit(44100, 2, second), EncoderStatus::Success);
        EXPECT_EQ(flacDecode(path), first);
        EXPECT_EQ(flacStreamInfo(path), "44100 2 16 7000");
        // 4000 bytes = 1000 frames, left for the destructor to complete.
        ASSERT_EQ(scoped.Encode(first.data(), 4000, used), EncoderStatus::Success);
    }
    EXPECT_EQ(files.openFiles(), 0u);
    EXPECT_EQ(flacDecode(second), std::vector<std::uint8_t>(first.begin(), first.begin() + 4000));
    EXPECT_EQ(flacStreamInfo(second), "44100 2 16 1000");
}

TEST_F(EncoderFLACTest, anExistingFileIsReplaced) {
    // 300000 bytes already at the path, far more than 100 frames of FLAC need. The decode must
    // still give only the new samples.
    writeBytes(path, pattern(300000, 5));
    open();
    ASSERT_EQ(encode(tone(100, 2)), EncoderStatus::Success);
    ASSERT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    EXPECT_EQ(flacDecode(path), fed);
}

// ---- While recording ----

TEST_F(EncoderFLACTest, aCopyTakenWhileRecordingDecodesToItsLastFrame) {
    open();
    // 40 buffers = 102400 frames = 409600 bytes, exactly 25 blocks.
    ASSERT_EQ(encodeUntilRefused(40), EncoderStatus::Success);
    const std::string copy = dir.file("copy.flac");
    // Copied while still open, as another program would read a recording in progress.
    std::filesystem::copy_file(path, copy);
    // The length is unknown, so no decoder stops early; the checksum is not
    // there yet, which flac only warns about.
    EXPECT_EQ(flacStreamInfo(copy), "44100 2 16 0");
    const auto tested = flacTest(copy);
    EXPECT_TRUE(tested.passed) << tested.said;
    const auto decoded = flacDecode(copy);
    ASSERT_TRUE(decoded);
    expectWholeFramePrefix(*decoded);
    // At most one block held back.
    EXPECT_GE(decoded->size(), fed.size() - kBlock * 4);
    ASSERT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    EXPECT_EQ(flacDecode(path), fed);
}

TEST_F(EncoderFLACTest, aDeletedFileIsToldAndARenamedOneIsNot) {
    open();
    EXPECT_FALSE(encoder.OutputDeleted());
    const std::string moved = dir.file("moved.flac");
    // A rename keeps the file the open handle refers to, so it is not reported as deleted.
    std::filesystem::rename(path, moved);
    EXPECT_FALSE(encoder.OutputDeleted());
    std::filesystem::remove(moved);
    EXPECT_TRUE(encoder.OutputDeleted());
    ASSERT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    // With nothing open, there is nothing to report deleted.
    EXPECT_FALSE(encoder.OutputDeleted());
}

TEST_F(EncoderFLACTest, thereIsNoFourGigabyteLimit) {
    // False even before open.
    EXPECT_FALSE(encoder.WouldOverflow(kBuffer));
    open();
    // The lengths include zero, negative and the largest int32: none of them counts as overflow.
    for (const std::int32_t length : {0, -1, 4, kBuffer, kSecond, std::numeric_limits<std::int32_t>::max()})
        EXPECT_FALSE(encoder.WouldOverflow(length)) << length;
}

// ---- A disk that fills up ----

TEST_F(EncoderFLACTest, aFullDiskGivesWriteFailedAndTheFileEndsOnItsLastWholeFrame) {
    // Compressed buffers are smaller than 10240 bytes, so a number of them fit under 200000 bytes
    // before one is refused.
    files.setDiskLimit(200000);
    open();
    ASSERT_EQ(encodeUntilRefused(200), EncoderStatus::WriteFailed);
    // A write failure leaves the file open, so it can still be closed properly.
    EXPECT_TRUE(encoder.IsOpen());
    // The half-written frame is gone: what is there decodes.
    const std::string copy = dir.file("at-failure.flac");
    std::filesystem::copy_file(path, copy);
    EXPECT_LE(readBytes(copy).size(), 200000u);
    EXPECT_TRUE(flacTest(copy).passed) << flacTest(copy).said;

    // The stream cannot go on, even with room again; nothing crashes.
    files.setDiskLimit(std::nullopt);
    // Once a write has failed, every later Encode fails the same way, even with room on the disk
    // again.
    EXPECT_EQ(encode(tone(2560, 9)), EncoderStatus::WriteFailed);
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    EXPECT_EQ(files.openFiles(), 0u);

    // Closed: the length of the frames in the file, the checksum unset.
    const auto tested = flacTest(path);
    EXPECT_TRUE(tested.passed) << tested.said;
    const auto decoded = flacDecode(path);
    ASSERT_TRUE(decoded);
    expectWholeFramePrefix(*decoded);
    // The loss is bounded: at most two blocks and one buffer short of everything accepted.
    EXPECT_GT(decoded->size(), fed.size() - 2 * kBlock * 4 - kBuffer);
    // Close writes the length of the frames actually in the file.
    EXPECT_EQ(flacStreamInfo(path), "44100 2 16 " + std::to_string(decoded->size() / 4));
    // The checksum is left unset, since part of the accepted audio is missing from the file.
    EXPECT_EQ(flacMd5(path), std::string(32, '0'));
}

TEST_F(EncoderFLACTest, aFullDiskAtCloseStillClosesADecodableFile) {
    open();
    ASSERT_EQ(encode(tone(10000, 4)), EncoderStatus::Success);  // two blocks out, the rest held back
    // The limit equals the current size, so the held-back 1808 frames cannot be added. The file
    // keeps the two blocks, 8192 frames, and close still records that length.
    files.setDiskLimit(readBytes(path).size());
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    EXPECT_EQ(files.openFiles(), 0u);
    const auto decoded = flacDecode(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), 2 * kBlock * 4);
    expectWholeFramePrefix(*decoded);
    EXPECT_EQ(flacStreamInfo(path), "44100 2 16 " + std::to_string(2 * kBlock));
}

TEST_F(EncoderFLACTest, aFailedSeekAtCloseLeavesTheLengthUnknownButEveryFrame) {
    open();
    ASSERT_EQ(encode(tone(10000, 4)), EncoderStatus::Success);
    // Seeks fail during close, so the header cannot be rewritten: the length stays 0. The last
    // block is still written, so the decode gives everything that was fed.
    files.failNext(FileOp::SetFilePointer, 100);
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    // Removes any injected failures that remain.
    files.clearFailures();
    EXPECT_EQ(files.openFiles(), 0u);
    EXPECT_EQ(flacStreamInfo(path), "44100 2 16 0");
    EXPECT_EQ(flacDecode(path), fed);
}

}  // namespace
