// EncoderFLAC on the real file service: files read back by flac, metaflac
// and soxi; a recorder killed mid-file and a disk that fills up, each in a
// child process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <numbers>

#include "encoder/EncoderFLAC.h"
#include "platform/linux/PosixFiles.h"
#include "support/EncoderTestSupport.h"
#include "support/KilledChild.h"
#include "support/FlacTools.h"

using namespace sonivell;
using namespace sonivell::test;
using sonivell::platform::linux_::PosixFiles;

namespace {

constexpr std::int32_t kBuffer = 10240;
constexpr std::size_t kBlock = 4096;  // sample frames per FLAC frame

// Interleaved 16-bit audio: a tone per channel with a little noise, so
// the encoder predicts, and every sample differs from buffer to buffer.
std::vector<std::uint8_t> audio(std::size_t frames, int channels, std::uint32_t seed) {
    const auto noise = pattern(frames * static_cast<std::size_t>(channels), seed);
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const double v = 11000 * std::sin(2 * std::numbers::pi * (150.0 + 90 * c + seed) * static_cast<double>(i) / 44100.0);
            const auto s = static_cast<std::int16_t>(std::lround(v) + noise[i * channels + c] % 200 - 100);
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s)));
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
        }
    return bytes;
}

// Full scale and the extremes: nothing may clip or wrap.
std::vector<std::uint8_t> extremes(std::size_t frames, int channels) {
    std::vector<std::uint8_t> bytes;
    const std::int16_t values[] = {-32768, 32767, 0, -1, 1, 32767, -32768, -32768};
    for (std::size_t i = 0; i < frames * static_cast<std::size_t>(channels); ++i) {
        const auto s = static_cast<std::uint16_t>(values[(i * 7 + i / 5) % 8]);
        bytes.push_back(static_cast<std::uint8_t>(s));
        bytes.push_back(static_cast<std::uint8_t>(s >> 8));
    }
    return bytes;
}

struct EncoderFLACLinuxTest : testing::Test {
    TempDir dir;
    PosixFiles files;
    EncoderFLAC encoder{files};
    std::string path = dir.file("Recorded_12-06-26 091530.flac");

    void SetUp() override {
        SONIVELL_NEED_FLAC_TOOLS();
    }
};

// ---- Files read back by other programs ----

TEST_F(EncoderFLACLinuxTest, everyFormatDecodesBitForBitAndToolsReadItsLayout) {
    struct Case {
        std::int32_t rate;
        std::int16_t channels;
        std::size_t frames;
        bool extreme;
    };
    const std::vector<Case> cases{
        {44100, 2, 3 * 44100 + 17, false},  // what the recorder writes
        {44100, 2, 20000, true},
        {8000, 1, 8000 * 2 + 1, false},
        {48000, 2, 48000, false},
        {96000, 2, 30000, false},
        {88201, 2, 9000, false},  // valid FLAC outside the streamable subset
        {22050, 8, 22050, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        const auto input = c.extreme ? extremes(c.frames, c.channels) : audio(c.frames, c.channels, 3);
        ASSERT_EQ(encoder.EncoderInit(c.rate, c.channels, path), EncoderStatus::Success);
        // Capture-sized pieces of whole sample frames, at most a second each.
        const std::size_t piece = std::min<std::size_t>(kBuffer / (2 * c.channels), c.rate) * 2 * c.channels;
        for (std::size_t at = 0; at < input.size(); at += piece) {
            const auto n = static_cast<std::int32_t>(std::min(piece, input.size() - at));
            std::int32_t used = 0;
            ASSERT_EQ(encoder.Encode(input.data() + at, n, used), EncoderStatus::Success);
            ASSERT_EQ(used, n);
        }
        ASSERT_EQ(encoder.EncoderClose(), EncoderStatus::Success);

        const auto tested = flacTest(path);
        EXPECT_TRUE(tested.passed) << tested.said;
        EXPECT_EQ(flacStreamInfo(path), std::to_string(c.rate) + " " + std::to_string(c.channels) + " 16 " +
                                            std::to_string(c.frames));
        EXPECT_EQ(flacDecode(path), input);
        if (haveProgram("soxi")) {
            EXPECT_EQ(commandOutput("soxi -t '" + path + "'"), "flac\n");
            EXPECT_EQ(commandOutput("soxi -c '" + path + "'"), std::to_string(c.channels) + "\n");
            EXPECT_EQ(commandOutput("soxi -r '" + path + "'"), std::to_string(c.rate) + "\n");
            EXPECT_EQ(commandOutput("soxi -b '" + path + "'"), "16\n");
            EXPECT_EQ(commandOutput("soxi -s '" + path + "'"), std::to_string(c.frames) + "\n");
        }
    }
}

// ---- A recorder killed mid-file ----

TEST_F(EncoderFLACLinuxTest, aKilledRecorderLeavesAFileThatDecodesToItsLastFrame) {
    const KilledChild killed = RunThenKill([&](const std::function<void()>& ready) {
        PosixFiles childFiles;
        EncoderFLAC recorder(childFiles);
        if (recorder.EncoderInit(44100, 2, path) != EncoderStatus::Success) ::_exit(2);
        // Three and a half seconds, then keep recording until killed.
        for (std::uint32_t i = 0;; ++i) {
            const auto buffer = audio(kBuffer / 4, 2, i);
            std::int32_t used = 0;
            if (recorder.Encode(buffer.data(), kBuffer, used) != EncoderStatus::Success) ::_exit(3);
            if (i == 60) ready();
            if (i >= 60) ::usleep(500);
            if (i > 100000) ::_exit(5);
        }
    });
    ASSERT_TRUE(killed.forked);
    ASSERT_TRUE(killed.signalled) << "the recorder never got going";
    ASSERT_TRUE(killed.killedBySigkill()) << "status " << killed.status;

    // flac may warn (no checksum yet), never fail.
    const auto tested = flacTest(path);
    EXPECT_TRUE(tested.passed) << tested.said;
    EXPECT_EQ(flacStreamInfo(path), "44100 2 16 0");
    const auto decoded = flacDecode(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size() % (kBlock * 4), 0u);
    EXPECT_GE(decoded->size(), 60u * kBuffer);  // every buffer before the signal, but the block held back
    for (std::uint32_t i = 0; i < decoded->size() / kBuffer; ++i) {
        const auto expected = audio(kBuffer / 4, 2, i);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), decoded->begin() + i * kBuffer)) << "buffer " << i;
    }
}

// ---- A disk that fills up ----

TEST_F(EncoderFLACLinuxTest, aFullDiskGivesWriteFailedWithoutACrashAndTheFileStaysDecodable) {
    const std::string copy = dir.file("copy-at-failure.flac");
    constexpr rlim_t kLimit = 150000;
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        // The file-size limit stands in for a full disk: writes past it fail
        // with EFBIG instead of killing the process.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{kLimit, kLimit};
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(10);
        PosixFiles childFiles;
        EncoderFLAC recorder(childFiles);
        if (recorder.EncoderInit(44100, 2, path) != EncoderStatus::Success) ::_exit(11);
        std::uint32_t good = 0;  // buffers taken before the failure
        for (;; ++good) {
            const auto buffer = audio(kBuffer / 4, 2, good);
            std::int32_t used = 0;
            const EncoderStatus status = recorder.Encode(buffer.data(), kBuffer, used);
            if (status == EncoderStatus::WriteFailed) break;
            if (status != EncoderStatus::Success || good > 1000) ::_exit(12);
        }
        // A second attempt fails the same way and breaks nothing.
        const auto again = audio(kBuffer / 4, 2, 999);
        std::int32_t used = 0;
        if (recorder.Encode(again.data(), kBuffer, used) != EncoderStatus::WriteFailed) ::_exit(14);
        std::error_code ec;
        std::filesystem::copy_file(path, copy, ec);
        if (ec) ::_exit(15);
        if (recorder.EncoderClose() != EncoderStatus::Success) ::_exit(16);
        if (::write(report[1], &good, sizeof good) != sizeof good) ::_exit(17);
        ::_exit(0);
    }
    ::close(report[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::uint32_t good = 0;
    const bool reported = ::read(report[0], &good, sizeof good) == sizeof good;
    ::close(report[0]);
    ASSERT_TRUE(WIFEXITED(status)) << "the recorder crashed: status " << status;
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(reported);
    ASSERT_GT(good, 5u);

    // At the failure and after the close: whole frames, every one of them
    // the captured samples.
    for (const auto& file : {copy, path}) {
        SCOPED_TRACE(file);
        EXPECT_LE(readBytes(file).size(), kLimit);
        const auto tested = flacTest(file);
        EXPECT_TRUE(tested.passed) << tested.said;
        const auto decoded = flacDecode(file);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->size() % (kBlock * 4), 0u);
        // Lost: the frame the disk refused and the block held back with it.
        EXPECT_GE(decoded->size() + 2 * kBlock * 4, good * static_cast<std::size_t>(kBuffer));
        for (std::uint32_t i = 0; i < decoded->size() / kBuffer; ++i) {
            const auto expected = audio(kBuffer / 4, 2, i);
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), decoded->begin() + i * kBuffer)) << "buffer " << i;
        }
    }
    // The close wrote the length it could tell.
    const auto decoded = flacDecode(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(flacStreamInfo(path), "44100 2 16 " + std::to_string(decoded->size() / 4));
}

// ---- Folders that cannot take the file, files that go away ----

TEST_F(EncoderFLACLinuxTest, missingOrReadOnlyFoldersGiveNoOutput) {
    for (const auto& p : unwritablePaths(dir, ".flac")) {
        SCOPED_TRACE(p);
        EXPECT_EQ(encoder.EncoderInit(44100, 2, p), EncoderStatus::NoOutput);
        EXPECT_FALSE(encoder.IsOpen());
    }
}

TEST_F(EncoderFLACLinuxTest, theOpenFileTellsWhenItsFolderIsDeleted) {
    const std::string folder = dir.file("day");
    std::filesystem::create_directory(folder);
    ASSERT_EQ(encoder.EncoderInit(44100, 2, folder + "/x.flac"), EncoderStatus::Success);
    std::filesystem::rename(folder, dir.file("moved"));
    EXPECT_FALSE(encoder.OutputDeleted());
    std::filesystem::remove_all(dir.file("moved"));
    EXPECT_TRUE(encoder.OutputDeleted());
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
}

}  // namespace
