// EncoderWAV on the real platform: POSIX files and the libsoxr conversion
// service. Includes a recorder killed mid-file and a disk that fills up,
// each in a child process, and files read back by other programs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <numbers>

#include "support/EncoderTestSupport.h"
#include "support/KilledChild.h"
#include "encoder/EncoderWAV.h"
#include "platform/linux/PosixFiles.h"
#include "platform/linux/SoxrConversionStreams.h"
#include "platform/sim/SimFormatChooser.h"
#include "support/Shell.h"

using namespace sonivell;
using namespace sonivell::test;
using sonivell::platform::linux_::PosixFiles;
using sonivell::platform::linux_::SoxrConversionStreams;
using sonivell::platform::sim::SimFormatChooser;

namespace {

// Bytes per capture buffer passed to Encode: 2560 frames of 16-bit stereo, so every buffer is a
// whole number of 4-byte blocks.
constexpr std::int32_t kBuffer = 10240;
// One second of 44.1 kHz 16-bit stereo: 44100 frames × 4 bytes = 176400. The header updates may
// lag behind the audio by about this much.
constexpr std::uint32_t kSecond = 176400;

// Packs signed samples little-endian, low byte first, as WAV data stores them; for example -2
// (0xFFFE) becomes FE FF.
std::vector<std::uint8_t> samples16(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> bytes;
    for (const std::int16_t s : samples) {
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s)));
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
    }
    return bytes;
}

// Inverse of samples16. Because the count is bytes / 2, an odd trailing byte is dropped.
std::vector<std::int16_t> toSamples16(const std::uint8_t* p, std::size_t bytes) {
    std::vector<std::int16_t> samples(bytes / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
    return samples;
}

// Interleaved 16-bit sine, the same in every channel.
std::vector<std::uint8_t> sine(double hz, std::uint32_t rate, int channels, std::size_t frames, double amplitude = 12000) {
    std::vector<std::int16_t> s;
    for (std::size_t i = 0; i < frames; ++i) {
        // Each frame's value is rounded once and repeated in every channel, so the channels are
        // identical and a stereo-to-mono average gives back the same value.
        const auto v = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate)));
        for (int c = 0; c < channels; ++c) s.push_back(v);
    }
    return samples16(s);
}

// Builds an 18-byte PCM format record. Block align is bits / 8 × channels and bytes per second is
// rate × align; 44100, 2, 16 gives align 4 and 176400.
std::vector<std::uint8_t> pcmRecord(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits) {
    const auto align = static_cast<std::uint16_t>(bits / 8 * channels);
    const auto bytes = WaveFormatEx{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0}.toBytes();
    return {bytes.begin(), bytes.end()};
}

// Python's wave module: "channels sampwidth rate frames" and whether the
// frames equal the data bytes that follow the header.
std::string pythonWave(const std::string& path) {
    // The raw slice starts at 46 rather than 44 because this file's format chunk holds 18 bytes,
    // not 16. "same" therefore shows that the declared frame count matches the bytes that actually
    // follow the header.
    return commandOutput("python3 -c \"import sys, wave\n"
                         "w = wave.open(sys.argv[1], 'rb')\n"
                         "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())\n"
                         "d = w.readframes(w.getnframes())\n"
                         "raw = open(sys.argv[1], 'rb').read()\n"
                         "print('same' if raw[44 + 2:44 + 2 + len(d)] == d else 'differs')\" '" +
                         path + "' 2>&1");
}

// Fixture on the POSIX file layer and the libsoxr-backed stream service. The encoder holds
// references to files, streams and chooser, so they are declared before it and outlive it.
struct LinuxEncoderTest : testing::Test {
    TempDir dir;
    PosixFiles files;
    SoxrConversionStreams streams;
    SimFormatChooser chooser;
    EncoderWAV encoder{files, streams, chooser};
    std::string path = dir.file("Recorded_12-06-26 091530.wav");

    // Encodes bytes in capture-sized buffers.
    void feed(const std::vector<std::uint8_t>& bytes, std::int32_t buffer = kBuffer) {
        // Splits the bytes into chunks of `buffer` bytes, the last one possibly shorter. Every
        // chunk must be taken whole, so used must equal n.
        for (std::size_t at = 0; at < bytes.size(); at += static_cast<std::size_t>(buffer)) {
            const auto n = static_cast<std::int32_t>(std::min<std::size_t>(buffer, bytes.size() - at));
            std::int32_t used = 0;
            ASSERT_EQ(encoder.Encode(bytes.data() + at, n, used), EncoderStatus::Success);
            ASSERT_EQ(used, n);
        }
    }
};

// ---- Files read back by other programs ----

TEST_F(LinuxEncoderTest, soxAndPythonReadTheFile) {
    // Two seconds plus 1000 frames, so the length is not a multiple of kBuffer and feed ends on a
    // short buffer.
    const auto audio = sine(440, 44100, 2, 2 * 44100 + 1000);
    ASSERT_EQ(encoder.EncoderInit(44100, 2, path), EncoderStatus::Success);
    feed(audio);
    ASSERT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    // Four bytes per stereo 16-bit frame.
    const std::size_t frames = audio.size() / 4;

    // Skips only when neither reader is installed; each reader that is present checks channels,
    // sample size, rate and frame count on its own.
    if (!haveProgram("python3") && !haveProgram("soxi")) GTEST_SKIP() << "neither python3 nor soxi";
    if (haveProgram("python3")) {
        EXPECT_EQ(pythonWave(path), "2 2 44100 " + std::to_string(frames) + "\nsame\n");
    }
    if (haveProgram("soxi")) {
        EXPECT_EQ(commandOutput("soxi -c '" + path + "'"), "2\n");
        EXPECT_EQ(commandOutput("soxi -r '" + path + "'"), "44100\n");
        EXPECT_EQ(commandOutput("soxi -b '" + path + "'"), "16\n");
        EXPECT_EQ(commandOutput("soxi -s '" + path + "'"), std::to_string(frames) + "\n");
    }
}

TEST_F(LinuxEncoderTest, aCopyTakenWhileRecordingIsAValidWave) {
    if (!haveProgram("python3")) GTEST_SKIP() << "no python3";
    ASSERT_EQ(encoder.EncoderInit(44100, 2, path), EncoderStatus::Success);
    // Forty buffers are written and the file stays open.
    feed(pattern(40 * kBuffer));
    const std::string copy = dir.file("copy.wav");
    // Copying while the encoder still holds the file open shows what another reader would see in
    // the middle of a recording.
    std::filesystem::copy_file(path, copy);
    // Updates after buffers 1, 19 and 37 (a second of audio apart).
    EXPECT_EQ(pythonWave(copy), "2 2 44100 " + std::to_string(37 * kBuffer / 4) + "\nsame\n");
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    // After close the header counts all 40 buffers: 409600 bytes, or 102400 frames. Mid-recording
    // the last update came at buffer 37 (94720 frames), and buffers 38–40 were less than a second
    // past it.
    EXPECT_EQ(pythonWave(path), "2 2 44100 " + std::to_string(40 * kBuffer / 4) + "\nsame\n");
}

// ---- A recorder killed mid-file ----

TEST_F(LinuxEncoderTest, aKilledRecorderLeavesAValidWaveUpToTheLastUpdate) {
    // The lambda runs in the child with its own platform objects; ready() lets the parent send
    // SIGKILL. Exit codes 2, 3 and 5 separate a failed init, a failed Encode and a child that was
    // never killed.
    const KilledChild killed = RunThenKill([&](const std::function<void()>& ready) {
        PosixFiles childFiles;
        SoxrConversionStreams childStreams;
        SimFormatChooser childChooser;
        EncoderWAV recorder(childFiles, childStreams, childChooser);
        if (recorder.EncoderInit(44100, 2, path) != EncoderStatus::Success) ::_exit(2);
        // Three and a half seconds, then keep recording until killed.
        for (std::uint32_t i = 0;; ++i) {
            // Each buffer's pattern is seeded by its index, so the parent can check every buffer
            // in its place.
            const auto audio = pattern(kBuffer, i);
            std::int32_t used = 0;
            if (recorder.Encode(audio.data(), kBuffer, used) != EncoderStatus::Success) ::_exit(3);
            // Signals after 61 buffers: 61 × 10240 = 624640 bytes, about 3.5 seconds. By then the
            // header has been updated after buffers 1, 19, 37 and 55.
            if (i == 60) ready();
            // Slows the loop once ready, so the kill lands while buffers are still being written.
            if (i >= 60) ::usleep(500);
            if (i > 100000) ::_exit(5);
        }
    });
    ASSERT_TRUE(killed.forked);
    ASSERT_TRUE(killed.signalled) << "the recorder never got going";
    ASSERT_TRUE(killed.killedBySigkill()) << "status " << killed.status;

    const auto bytes = readBytes(path);
    const auto wave = parseWave(bytes);
    ASSERT_TRUE(wave) << "no valid header";
    EXPECT_EQ(wave->format, kCdFormat);
    // The RIFF size counts everything after its own 8 bytes: 38 header bytes plus the data.
    EXPECT_EQ(wave->riffSize, wave->dataSize + 38);
    // Bytes on disk after the 46-byte header; this can run ahead of what the header declares.
    const std::size_t written = bytes.size() - 46;
    // The header holds whole buffers written before the kill, at most about
    // a second behind.
    EXPECT_EQ(wave->dataSize % kBuffer, 0u);
    EXPECT_GE(wave->dataSize, 55u * kBuffer);  // updated at least after buffer 55
    EXPECT_LE(wave->dataSize, written);
    // Between updates at most 17 buffers (174080 bytes) gather, and a buffer cut off by the kill
    // adds under 10240 more. The gap therefore stays below kSecond + kBuffer.
    EXPECT_LT(written - wave->dataSize, kSecond + kBuffer);
    // Only the declared part is compared byte for byte; anything after it may be a partly written
    // buffer.
    for (std::uint32_t i = 0; i < wave->dataSize / kBuffer; ++i) {
        const auto expected = pattern(kBuffer, i);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + 46 + i * kBuffer)) << "buffer " << i;
    }
    if (haveProgram("python3")) {
        // Python agrees with the declared size and finds exactly that many bytes behind the
        // header.
        EXPECT_EQ(pythonWave(path), "2 2 44100 " + std::to_string(wave->dataSize / 4) + "\nsame\n");
    }
}

// ---- A disk that fills up ----

TEST_F(LinuxEncoderTest, aFullDiskGivesWriteFailedWithoutACrashAndTheFileStaysValid) {
    const std::string copy = dir.file("copy-at-failure.wav");
    constexpr std::uint32_t kFitting = 25;  // whole buffers that fit
    // Forked directly so that the file-size limit set in the child does not constrain the test
    // process itself.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The file-size limit stands in for a full disk: writes past it fail
        // with EFBIG instead of killing the process.
        ::signal(SIGXFSZ, SIG_IGN);
        // Room for the header, 25 whole buffers and 3000 bytes of the 26th, so buffer i = 25 is
        // the first write that cannot complete.
        const rlim_t limit = 46 + kFitting * kBuffer + 3000;
        const rlimit r{limit, limit};
        // Exit codes 10–16 name the step that failed, because gtest assertions in the child would
        // not reach the parent.
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(10);
        PosixFiles childFiles;
        SoxrConversionStreams childStreams;
        SimFormatChooser childChooser;
        EncoderWAV recorder(childFiles, childStreams, childChooser);
        if (recorder.EncoderInit(44100, 2, path) != EncoderStatus::Success) ::_exit(11);
        std::uint32_t failedAt = 0;
        for (std::uint32_t i = 0; i < 100; ++i) {
            const auto audio = pattern(kBuffer, i);
            std::int32_t used = 0;
            const EncoderStatus status = recorder.Encode(audio.data(), kBuffer, used);
            if (status == EncoderStatus::WriteFailed) {
                failedAt = i;
                break;
            }
            if (status != EncoderStatus::Success) ::_exit(12);
        }
        // Buffers 0 through 24 must have succeeded, and buffer 25 must be the one that failed.
        if (failedAt != kFitting) ::_exit(13);
        // A second attempt fails the same way and breaks nothing.
        const auto again = pattern(kBuffer, 99);
        std::int32_t used = 0;
        // A second Encode after the failure must report WriteFailed again rather than a different
        // status.
        if (recorder.Encode(again.data(), kBuffer, used) != EncoderStatus::WriteFailed) ::_exit(14);
        std::error_code ec;
        // Copies the file before close to capture its state at the moment of failure.
        std::filesystem::copy_file(path, copy, ec);
        if (ec) ::_exit(15);
        if (recorder.EncoderClose() != EncoderStatus::Success) ::_exit(16);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A crash, including death by SIGXFSZ, shows up as a status that is not WIFEXITED.
    ASSERT_TRUE(WIFEXITED(status)) << "the recorder crashed: status " << status;
    ASSERT_EQ(WEXITSTATUS(status), 0);

    // At the failure: the header is valid up to its last update (after
    // buffer 19), and the audio ends on the last whole buffer.
    const auto atFailure = readBytes(copy);
    const auto early = parseWave(atFailure);
    ASSERT_TRUE(early);
    // Updates came after buffers 1 and 19. The next one was due after buffer 37, which was never
    // reached, so the copy declares 19 buffers.
    EXPECT_EQ(early->dataSize, 19u * kBuffer);
    // The 3000 partial bytes of buffer 26 are gone, so the file ends on the last whole buffer.
    EXPECT_EQ(atFailure.size(), 46u + kFitting * kBuffer);

    // Closed: complete, every buffer that fitted and nothing else.
    const auto bytes = readBytes(path);
    // After close, the header counts all 25 buffers and the data holds exactly those buffers, in
    // order.
    std::vector<std::uint8_t> expected = expectedHeader(kCdFormat, kFitting * kBuffer);
    for (std::uint32_t i = 0; i < kFitting; ++i) {
        const auto audio = pattern(kBuffer, i);
        expected.insert(expected.end(), audio.begin(), audio.end());
    }
    EXPECT_EQ(bytes, expected);
}

// ---- Folders that cannot take the file ----

TEST_F(LinuxEncoderTest, missingOrReadOnlyFoldersGiveNoOutput) {
    // Each path from unwritablePaths must fail at init with NoOutput and leave the encoder closed.
    for (const auto& p : unwritablePaths(dir, ".wav")) {
        SCOPED_TRACE(p);
        EXPECT_EQ(encoder.EncoderInit(44100, 2, p), EncoderStatus::NoOutput);
        EXPECT_FALSE(encoder.IsOpen());
    }
}

TEST_F(LinuxEncoderTest, anExistingFileIsReplaced) {
    // A 300000-byte file already at the path must be truncated, not overwritten in place.
    writeBytes(path, pattern(300000, 5));
    ASSERT_EQ(encoder.EncoderInit(44100, 2, path), EncoderStatus::Success);
    feed(pattern(kBuffer));
    ASSERT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    // 46-byte header plus one 10240-byte buffer.
    EXPECT_EQ(readBytes(path).size(), 10286u);
}

// ---- Conversions ----

struct Stream {
    // Drives one conversion stream through open, size and prepareHeader in the constructor; the
    // destructor unprepares the header before closing the stream.
    SoxrConversionStreams& service;
    platform::StreamHandle handle = 0;
    std::vector<std::uint8_t> src;
    std::vector<std::uint8_t> dst;
    platform::StreamHeader header;

    Stream(SoxrConversionStreams& s, const std::vector<std::uint8_t>& from, const std::vector<std::uint8_t>& to,
           std::uint32_t capacity)
        : service(s) {
        // Failures are reported with EXPECT, so the test goes on and reports every broken step.
        EXPECT_EQ(service.open(handle, from.data(), static_cast<std::uint32_t>(from.size()), to.data(),
                               static_cast<std::uint32_t>(to.size()), 0),
                  platform::MMSYSERR_NOERROR);
        std::uint32_t room = 0;
        // Asks how many destination bytes `capacity` source bytes can yield, and sizes dst to
        // that.
        EXPECT_EQ(service.size(handle, capacity, room, platform::ACM_STREAMSIZEF_SOURCE), platform::MMSYSERR_NOERROR);
        src.resize(capacity);
        dst.resize(room);
        header.cbStruct = platform::kStreamHeaderSize;
        header.pbSrc = src.data();
        header.cbSrcLength = capacity;
        header.pbDst = dst.data();
        header.cbDstLength = room;
        // The header is prepared once with the full capacities; convert later changes only
        // cbSrcLength.
        EXPECT_EQ(service.prepareHeader(handle, header, 0), platform::MMSYSERR_NOERROR);
    }
    ~Stream() {
        // The header is unprepared first because it belongs to the open stream.
        service.unprepareHeader(handle, header, 0);
        service.close(handle, 0);
    }
    // Converts input; returns the output, checks it fits the size bound.
    std::vector<std::uint8_t> convert(const std::vector<std::uint8_t>& input, std::uint32_t flags) {
        // Input is copied into the prepared source buffer, so it must not exceed the capacity.
        // Empty input skips the memcpy.
        if (!input.empty()) std::memcpy(src.data(), input.data(), input.size());
        header.cbSrcLength = static_cast<std::uint32_t>(input.size());
        std::uint32_t bound = 0;
        // Recomputes the bound for this input length; the output must never exceed what size
        // promised.
        EXPECT_EQ(service.size(handle, header.cbSrcLength, bound, platform::ACM_STREAMSIZEF_SOURCE), 0u);
        EXPECT_EQ(service.convert(handle, header, flags), platform::MMSYSERR_NOERROR);
        EXPECT_LE(header.cbDstLengthUsed, bound);
        return {dst.begin(), dst.begin() + header.cbDstLengthUsed};
    }
};

TEST(SoxrConversionStreams, theSameFormatPassesEveryByteThroughUnchanged) {
    SoxrConversionStreams service;
    Stream s(service, kCdFormat, kCdFormat, kSecond);
    // kBuffer + 3 bytes: whole 4-byte blocks plus three stray bytes.
    const auto input = pattern(kBuffer + 3);
    // Whole blocks when asked to align; every byte otherwise.
    EXPECT_EQ(s.convert(input, platform::ACM_STREAMCONVERTF_BLOCKALIGN),
              std::vector<std::uint8_t>(input.begin(), input.begin() + kBuffer));
    // With BLOCKALIGN the three trailing bytes are left unused: 10243 bytes in, 10240 used.
    EXPECT_EQ(s.header.cbSrcLengthUsed, static_cast<std::uint32_t>(kBuffer));
    // Without the flag, all 10243 bytes pass through.
    EXPECT_EQ(s.convert(input, 0), input);
    EXPECT_EQ(s.header.cbSrcLengthUsed, input.size());
    // Ending with no input yields nothing, because a same-format stream holds no pending data.
    EXPECT_TRUE(s.convert({}, platform::ACM_STREAMCONVERTF_END).empty());
    std::uint32_t room = 0;
    // For identical formats, the destination bound equals the source length.
    EXPECT_EQ(service.size(s.handle, 1234, room, platform::ACM_STREAMSIZEF_SOURCE), 0u);
    EXPECT_EQ(room, 1234u);
}

TEST(SoxrConversionStreams, channelsAndSampleSizeConvertSampleBySample) {
    struct Case {
        std::string name;
        std::vector<std::uint8_t> from;
        std::vector<std::uint8_t> to;
        std::vector<std::int16_t> input;
        std::vector<std::uint8_t> output;
    };
    // Traced expectations. The average (1000 + 3000) / 2 gives 2000, and the pair -3, 0 gives -1.
    // For 8 bits the value is divided by 256, rounded and offset by 128, so 127 gives 128, 128
    // gives 129, -129 gives 127 and 256 gives 129. In the last case, -32768 and 32767 average to
    // about zero (128), and 512 gives 2 + 128 = 130.
    const std::vector<Case> cases{
        {"stereo to mono averages", pcmRecord(44100, 2, 16), pcmRecord(44100, 1, 16),
         {1000, 3000, -3, 0, 32767, 32767, -32768, -32768},
         samples16({2000, -1, 32767, -32768})},
        {"mono to stereo copies", pcmRecord(44100, 1, 16), pcmRecord(44100, 2, 16), {7, -9},
         samples16({7, 7, -9, -9})},
        {"16 to 8 bits rounds to unsigned", pcmRecord(44100, 1, 16), pcmRecord(44100, 1, 8),
         {0, 127, 128, -129, 32767, -32768, 256},
         {128, 128, 129, 127, 255, 0, 129}},
        {"stereo 16 to mono 8", pcmRecord(8000, 2, 16), pcmRecord(8000, 1, 8), {-32768, 32767, 512, 512},
         {128, 130}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh service for each case, so no state carries over.
        SoxrConversionStreams service;
        Stream s(service, c.from, c.to, 4096);
        const auto input = samples16(c.input);
        EXPECT_EQ(s.convert(input, platform::ACM_STREAMCONVERTF_BLOCKALIGN), c.output);
        // The input is whole blocks, so all of it must be consumed.
        EXPECT_EQ(s.header.cbSrcLengthUsed, input.size());
    }
}

TEST(SoxrConversionStreams, whatCannotBeConvertedIsRefusedAtOpen) {
    std::vector<std::uint8_t> adpcm = kCdFormat;
    // Changes only the low byte of the format tag, so the record no longer says PCM.
    adpcm[0] = 2;
    std::vector<std::uint8_t> badAlign = kCdFormat;
    // Byte 12 is the block align; 3 does not equal 2 channels × 2 bytes.
    badAlign[12] = 3;
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases{
        {"24 bits", pcmRecord(44100, 2, 24)},
        {"another tag", adpcm},
        {"inconsistent block align", badAlign},
        {"three channels from two", pcmRecord(44100, 3, 16)},
        {"a rate out of reach", pcmRecord(400, 2, 16)},
    };
    SoxrConversionStreams service;
    for (const auto& [name, to] : cases) {
        SCOPED_TRACE(name);
        // 77 is a sentinel: a refused open must leave the handle untouched.
        platform::StreamHandle h = 77;
        EXPECT_EQ(service.open(h, kCdFormat.data(), 18, to.data(), static_cast<std::uint32_t>(to.size()), 0),
                  platform::ACMERR_NOTPOSSIBLE);
        EXPECT_EQ(h, 77u);
    }
    // An 8-bit source is not what the service converts from.
    platform::StreamHandle h = 0;
    // An 8-bit stereo record used as the source rather than the target.
    const auto eight = pcmRecord(44100, 2, 8);
    EXPECT_EQ(service.open(h, eight.data(), 18, kCdFormat.data(), 18, 0), platform::ACMERR_NOTPOSSIBLE);
    // Nothing is offered for an 8-bit source either.
    EXPECT_TRUE(service.convertibleFormats(eight.data(), 18).empty());
}

TEST(SoxrConversionStreams, everyOfferedFormatOpensAndStaysWithinItsSizeBound) {
    SoxrConversionStreams service;
    // Three PCM sources; every format the service offers for each one must open and convert.
    for (const auto& source : {kCdFormat, pcmRecord(8000, 1, 16), pcmRecord(48000, 2, 16)}) {
        const auto offered = service.convertibleFormats(source.data(), 18);
        ASSERT_FALSE(offered.empty());
        for (const auto& f : offered) {
            SCOPED_TRACE(f.description);
            EXPECT_EQ(f.tagName, "PCM");
            const WaveFormatEx from = WaveFormatEx::fromBytes(source.data());
            const WaveFormatEx to = WaveFormatEx::fromBytes(f.record.data());
            // The stream's capacity is one second of the source.
            Stream s(service, source, f.record, from.nAvgBytesPerSec);
            // Uneven chunks, then the end: the output has the right length.
            std::size_t produced = 0;
            std::size_t consumed = 0;
            // Uneven chunk sizes, each trimmed to whole source blocks. For mono 16-bit at 8000 Hz
            // (align 2), 999 becomes 998 and 4 stays 4.
            for (std::size_t chunk : {std::size_t{4}, std::size_t{10240}, std::size_t{999}, std::size_t{from.nAvgBytesPerSec}}) {
                chunk -= chunk % from.nBlockAlign;
                // Seeding the pattern with the chunk length makes each chunk's content differ.
                produced += s.convert(pattern(chunk, static_cast<std::uint32_t>(chunk)), platform::ACM_STREAMCONVERTF_BLOCKALIGN).size();
                consumed += s.header.cbSrcLengthUsed;
                EXPECT_EQ(s.header.cbSrcLengthUsed, chunk);
            }
            // END flushes whatever the converter still holds, so the tail counts toward the
            // length.
            produced += s.convert({}, platform::ACM_STREAMCONVERTF_END).size();
            // Output frames should equal input frames scaled by the rate ratio, within one frame;
            // for example, 8000 frames from 44100 Hz to 22050 Hz give 4000.
            const double expectedFrames = static_cast<double>(consumed / from.nBlockAlign) * to.nSamplesPerSec / from.nSamplesPerSec;
            EXPECT_NEAR(static_cast<double>(produced / to.nBlockAlign), expectedFrames, 1.0);
            // The output is always whole destination blocks.
            EXPECT_EQ(produced % to.nBlockAlign, 0u);
        }
    }
}

TEST_F(LinuxEncoderTest, resamplingTo22050KeepsLengthAndPitch) {
    // Output at 22050 Hz stereo 16-bit, while the input stays at 44100 Hz.
    encoder.SetPCMFormat(22050, 2, "", "");
    EXPECT_EQ(encoder.FormatID(), "22.1 16 Bit stereo");
    ASSERT_EQ(encoder.EncoderInit(44100, 2, path), EncoderStatus::Success);
    // Two seconds of a 1 kHz tone at amplitude 12000.
    const auto audio = sine(1000, 44100, 2, 2 * 44100);
    feed(audio);
    ASSERT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    const auto bytes = readBytes(path);
    const auto wave = parseWave(bytes);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->format, pcmRecord(22050, 2, 16));
    // Two seconds at 22050 Hz, to the frame.
    EXPECT_EQ(wave->dataSize, 2u * 22050 * 4);
    // Nothing follows the data chunk.
    ASSERT_EQ(bytes.size(), 46u + wave->dataSize);
    // Still 1 kHz: about 2000 sign changes a second in the left channel,
    // and the level is kept.
    const auto s = toSamples16(bytes.data() + 46, wave->dataSize);
    int crossings = 0;
    int peak = 0;
    // Steps by 2 to read only the left channel of the interleaved samples.
    for (std::size_t i = 2; i < s.size(); i += 2) {
        if ((s[i] >= 0) != (s[i - 2] >= 0)) ++crossings;
        peak = std::max(peak, std::abs(static_cast<int>(s[i])));
    }
    // A 1 kHz tone changes sign twice per cycle: 2000 times a second, or 4000 over two seconds.
    EXPECT_NEAR(crossings, 4000, 8);
    // The peak matches sine's default amplitude.
    EXPECT_NEAR(peak, 12000, 300);
    if (haveProgram("soxi")) {
        // soxi counts 44100 frames, which is two seconds at 22050 Hz.
        EXPECT_EQ(commandOutput("soxi -s '" + path + "'"), "44100\n");
    }
}

TEST_F(LinuxEncoderTest, monoSixteenToEightBitThroughTheEncoder) {
    const auto eight = pcmRecord(44100, 1, 8);
    // Mono 8-bit output at the input rate; only the channels and sample size change.
    encoder.SetFormat(eight.data(), 18, "44.1 kHz, 8 Bit, Mono", "PCM");
    ASSERT_EQ(encoder.EncoderInit(44100, 2, path), EncoderStatus::Success);
    // Four stereo frames with equal channels, so averaging keeps each value. Then -32768, 0, 32767
    // and 256 map to 0, 128, 255 and 129.
    feed(samples16({-32768, -32768, 0, 0, 32767, 32767, 256, 256}));
    ASSERT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    // A data size of 4: four mono 8-bit frames.
    std::vector<std::uint8_t> expected = expectedHeader(eight, 4);
    for (const std::uint8_t b : {0, 128, 255, 129}) expected.push_back(b);
    EXPECT_EQ(readBytes(path), expected);
}

TEST_F(LinuxEncoderTest, aFormatTheServiceCannotReachGivesBadFormatAndNoFile) {
    const auto wide = pcmRecord(44100, 2, 24);
    encoder.SetFormat(wide.data(), 18, "24 bit", "PCM");
    // The refusal comes at init, before any file is created.
    EXPECT_EQ(encoder.EncoderInit(44100, 2, path), EncoderStatus::BadFormat);
    EXPECT_FALSE(exists(path));
}

}  // namespace
