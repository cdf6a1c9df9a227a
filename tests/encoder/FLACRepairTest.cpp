// RepairFLAC on the files a killed or finished EncoderFLAC leaves, judged by
// the flac tool; writes go through the simulated file service.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "encoder/EncoderFLAC.h"
#include "encoder/FLACRepair.h"
#include "encoder/RecordingRepair.h"
#include "platform/sim/SimEventLog.h"
#include "platform/sim/SimFileSystem.h"
#include "platform/sim/SimFiles.h"
#include "support/EncoderTestSupport.h"
#include "support/FlacTools.h"

using namespace sonivell;
using namespace sonivell::test;
using sonivell::platform::sim::SimFiles;
using FileOp = SimFiles::Op;

namespace {

// Bytes in the encoder's FLAC blocks are not meant here; this is a count of sample frames per FLAC
// frame as the tests expect them: the 10 * kBlock + 1000 frames of audio leave ten whole frames in
// the killed file, and a cut into the tenth leaves nine.
constexpr std::size_t kBlock = 4096;
// The text flacMd5 is expected to give for a stream whose checksum field is unset; every repair
// that cuts audio must leave it so, since the cut audio no longer matches any checksum.
const std::string kUnset(32, '0');

// Builds stereo 16-bit little-endian audio, 4 bytes per frame: two sines of amplitude 8000 with
// steps of 0.02 and 0.031 radians per frame, plus 0 to 31 of noise from pattern, so FLAC frames
// compress to varying sizes; tone(2) gives 8 bytes.
std::vector<std::uint8_t> tone(std::size_t frames) {
    const auto noise = pattern(frames * 2, 7);
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < frames * 2; ++i) {
        // i / 2 is the frame index and i % 2 the channel; the sum stays within int16 (at most
        // 8031), and the cast through int16 to uint16 keeps negative samples in two's complement.
        const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(
            std::lround(8000 * std::sin(static_cast<double>(i / 2) * (i % 2 ? 0.031 : 0.02))) + noise[i] % 32));
        // Low byte first, as the little-endian input the encoder takes.
        bytes.push_back(static_cast<std::uint8_t>(s));
        bytes.push_back(static_cast<std::uint8_t>(s >> 8));
    }
    return bytes;
}

// The same bytes with another sample size in the stream info.
std::vector<std::uint8_t> withBits(std::vector<std::uint8_t> bytes, unsigned bits) {
    // Bits less one: the low bit of body byte 12, the high nibble of byte 13.
    bytes.at(20) = static_cast<std::uint8_t>((bytes.at(20) & 0xFE) | ((bits - 1) >> 4));
    // For 24 bits, 23 is 0x17: the 1 goes into the low bit of byte 20 and the 7 into the high
    // nibble of byte 21; for 16 bits, 15 gives 0 and 0xF.
    bytes.at(21) = static_cast<std::uint8_t>((bytes.at(21) & 0x0F) | (((bits - 1) & 0x0F) << 4));
    return bytes;
}

// Each test gets a fresh temporary folder, a SimFiles used only by the repair, and two snapshots
// of one encoding.
struct FLACRepairTest : testing::Test {
    TempDir dir;
    SimFiles files;
    // The name follows the program's recording pattern, so RepairRecordings takes this file as one
    // of its own.
    std::string path = dir.file("Recorded_12-06-26 091530.flac");
    // Ten whole blocks plus 1000 frames that the encoder holds until close.
    std::vector<std::uint8_t> audio = tone(10 * kBlock + 1000);
    std::vector<std::uint8_t> killed;    // the file while still open: length unknown
    std::vector<std::uint8_t> finished;  // the same file closed

    // The encoder writes through its own SimFiles, so `files` records only what RepairFLAC does:
    // its open handles and its write calls are checked later.
    void SetUp() override {
        SONIVELL_NEED_FLAC_TOOLS();
        SimFiles writer;
        EncoderFLAC encoder(writer);
        ASSERT_EQ(encoder.EncoderInit(44100, 2, path), EncoderStatus::Success);
        std::int32_t used = 0;
        ASSERT_EQ(encoder.Encode(audio.data(), static_cast<std::int32_t>(audio.size()), used), EncoderStatus::Success);
        // Taken while the encoder is still open: only whole frames are on disk and the stream info
        // has no length yet, the state a killed run leaves.
        killed = readBytes(path);
        ASSERT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
        finished = readBytes(path);
        // Closing adds the last short frame and the header updates; the 600-byte margin keeps
        // killed.size() + 500 inside the finished file.
        ASSERT_GT(finished.size(), killed.size() + 600);
    }
    // The first `frames` frames of the input at 4 bytes each, what a decode of the repaired file
    // must give back.
    std::vector<std::uint8_t> prefix(std::size_t frames) const {
        return {audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(frames * 4)};
    }
};

TEST_F(FLACRepairTest, aKilledRecordingGetsItsLengthAndLosesAHalfWrittenFrame) {
    struct Case {
        std::string name;
        std::function<std::vector<std::uint8_t>(const FLACRepairTest&)> damaged;
        // The exact number of bytes the repair must remove from the end.
        std::optional<std::uint64_t> bytesCut;  // nullopt: some
        std::uint64_t sampleFrames;
    };
    const std::vector<Case> cases{
        {"killed between frames", [](const FLACRepairTest& t) { return t.killed; }, 0, 10 * kBlock},
        {"killed in a frame's write",
         [](const FLACRepairTest& t) {
             // The finished header already states the full length and a checksum, but only 500
             // bytes of the eleventh frame follow the ten whole ones: those 500 go, and the length
             // and checksum are rewritten.
             return std::vector<std::uint8_t>(t.finished.begin(), t.finished.begin() + t.killed.size() + 500);
         },
         500, 10 * kBlock},
        {"a finished file cut short (copy interrupted)",
         [](const FLACRepairTest& t) {
             // The cut falls 300 bytes into the tenth frame, so nine frames stay and the remainder
             // of the tenth is removed; its size depends on how that frame compressed, so only
             // bytesCut > 0 is checked.
             return std::vector<std::uint8_t>(t.finished.begin(), t.finished.begin() + t.killed.size() - 300);
         },
         std::nullopt, 9 * kBlock},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto damaged = c.damaged(*this);
        writeBytes(path, damaged);
        // The repair goes through the fixture's simulated service, while the flac tool below reads
        // the real file.
        const FLACRepairReport report = RepairFLAC(files, path);
        EXPECT_EQ(report.result, FLACRepairResult::Repaired);
        EXPECT_EQ(report.sampleFrames, c.sampleFrames);
        if (c.bytesCut) {
            EXPECT_EQ(report.bytesCut, *c.bytesCut);
        } else {
            EXPECT_GT(report.bytesCut, 0u);
        }
        // Every handle the repair opened is closed again, repaired or not.
        EXPECT_EQ(files.openFiles(), 0u);

        const auto tested = flacTest(path);
        EXPECT_TRUE(tested.passed) << tested.said;
        EXPECT_EQ(tested.said.find("ERROR"), std::string::npos) << tested.said;
        // The flac tool reports rate, channels, bits and total sample frames.
        EXPECT_EQ(flacStreamInfo(path), "44100 2 16 " + std::to_string(c.sampleFrames));
        EXPECT_EQ(flacMd5(path), kUnset);
        EXPECT_EQ(flacDecode(path), prefix(c.sampleFrames));
        // Only the tail shrinks: the file loses exactly the reported bytes.
        EXPECT_EQ(readBytes(path).size(), damaged.size() - report.bytesCut);
        // A second pass finds nothing to do.
        EXPECT_EQ(RepairFLAC(files, path).result, FLACRepairResult::Complete);
    }
}

// The start-up repair of a folder takes our FLAC recordings too.
TEST_F(FLACRepairTest, theStartUpRepairCompletesAKilledFLACRecordingInTheFolder) {
    writeBytes(path, killed);
    // A killed layout under a name the program does not give must be skipped by name alone.
    const std::string foreign = dir.file("Take 1.flac");
    writeBytes(foreign, killed);
    platform::sim::SimFileSystem fileSystem("/opt");
    platform::sim::SimEventLog log;
    const auto repaired = RepairRecordings(files, fileSystem, log, dir.path());
    // Of the two identical killed files, only the one with our name is repaired and logged.
    ASSERT_EQ(repaired.size(), 1u);
    EXPECT_EQ(repaired[0].path, path);
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find("Recorded_12-06-26 091530.flac"), std::string::npos);
    EXPECT_EQ(flacStreamInfo(path), "44100 2 16 " + std::to_string(10 * kBlock));
    EXPECT_EQ(readBytes(foreign), killed);  // not one of ours by name
}

TEST_F(FLACRepairTest, junkAfterTheLastFrameIsCutAndAValidChecksumKept) {
    auto damaged = finished;
    const auto junk = pattern(700, 3);
    damaged.insert(damaged.end(), junk.begin(), junk.end());
    writeBytes(path, damaged);
    // The junk follows the last frame, so the checksum of the audio still holds and must survive.
    const std::string checksum = flacMd5(path);
    ASSERT_NE(checksum, kUnset);
    const FLACRepairReport report = RepairFLAC(files, path);
    EXPECT_EQ(report.result, FLACRepairResult::Repaired);
    EXPECT_EQ(report.bytesCut, 700u);
    // Byte for byte the finished file: the header, and with it the checksum, is not rewritten.
    EXPECT_EQ(readBytes(path), finished);
}

TEST_F(FLACRepairTest, whatNeedsNoRepairOrIsNoFLACIsLeftAloneByteForByte) {
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        FLACRepairResult result;
    };
    const std::vector<Case> cases{
        {"a finished recording", finished, FLACRepairResult::Complete},
        {"a WAV recording", expectedHeader(kCdFormat, 4096), FLACRepairResult::NotFLAC},
        {"an empty file", {}, FLACRepairResult::NotFLAC},
        {"only the signature", {'f', 'L', 'a', 'C'}, FLACRepairResult::NotFLAC},
        {"a killed stream of 24-bit samples: not a layout of ours", withBits(killed, 24), FLACRepairResult::NotFLAC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path, c.bytes);
        EXPECT_EQ(RepairFLAC(files, path).result, c.result);
        EXPECT_EQ(readBytes(path), c.bytes);
    }
    // A path that does not exist is reported as NotFLAC too.
    EXPECT_EQ(RepairFLAC(files, dir.file("missing.flac")).result, FLACRepairResult::NotFLAC);
    // Across every case above and the missing path, the repair never wrote or truncated anything.
    for (const FileOp op : {FileOp::WriteFile, FileOp::WriteFileAt, FileOp::SetEndOfFile})
        EXPECT_TRUE(files.callsOf(op).empty());
    EXPECT_EQ(files.openFiles(), 0u);
}

TEST_F(FLACRepairTest, aLinkOrFifoUnderTheNameIsNeitherFollowedNorOpened) {
    const std::string target = dir.file("elsewhere.flac");
    writeBytes(target, killed);
    const std::string fifo = dir.file("Recorded_12-06-26 091531.flac");
    // The name must be free before the link can take it.
    std::filesystem::remove(path);
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << std::strerror(errno);
    // Opening a FIFO for reading blocks until a writer appears, hence the alarm.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::alarm(60);  // an open that waits fails the test instead of hanging it
    EXPECT_EQ(RepairFLAC(files, path).result, FLACRepairResult::NotFLAC);
    EXPECT_EQ(RepairFLAC(files, fifo).result, FLACRepairResult::NotFLAC);
    ::alarm(0);
    // The killed file behind the link is untouched.
    EXPECT_EQ(readBytes(target), killed);
    // The same file under its own path is repaired, so only the link was refused.
    EXPECT_EQ(RepairFLAC(files, target).result, FLACRepairResult::Repaired);
}

TEST_F(FLACRepairTest, aFileThatCannotBeOpenedForWritingFailsUntouched) {
    writeBytes(path, killed);
    // The next CreateFile on the service fails: the file cannot be opened for writing, and its
    // bytes stay as they were.
    files.failNext(FileOp::CreateFile);
    EXPECT_EQ(RepairFLAC(files, path).result, FLACRepairResult::Failed);
    EXPECT_EQ(readBytes(path), killed);
}

}  // namespace
