// EncoderWAV over the simulated platform: real files in a temporary folder,
// every file and stream call recorded and able to fail.
#include <gtest/gtest.h>

#include "support/EncoderTestSupport.h"
#include "encoder/EncoderWAV.h"
#include "platform/sim/SimConversionStreams.h"
#include "platform/sim/SimFiles.h"
#include "platform/sim/SimFormatChooser.h"

using namespace sonivell;
using namespace sonivell::test;
using sonivell::platform::sim::SimConversionStreams;
using sonivell::platform::sim::SimFiles;
using sonivell::platform::sim::SimFormatChooser;
using Op = SimConversionStreams::Op;
using FileOp = SimFiles::Op;

namespace {

constexpr std::int32_t kBuffer = 10240;  // one capture buffer
// The largest buffer Encode accepts: one second of 44.1 kHz 16-bit stereo, 44100 × 4.
constexpr std::int32_t kSecond = 176400;

// Fixture on simulated files and streams that record every call and can be told to fail. The
// encoder holds references to all three, so they are declared before it.
struct EncoderWAVTest : testing::Test {
    TempDir dir;
    SimFiles files;
    SimConversionStreams streams;
    SimFormatChooser chooser;
    EncoderWAV encoder{files, streams, chooser};
    std::string path = dir.file("Recorded_12-06-26 091530.wav");

    void open(const std::string& where) { ASSERT_EQ(encoder.EncoderInit(44100, 2, where), EncoderStatus::Success); }
    void open() { open(path); }
    EncoderStatus encode(const std::vector<std::uint8_t>& bytes) {
        // Starts at -1, so a success that leaves used unset is caught; on success the whole buffer
        // must be consumed.
        std::int32_t used = -1;
        const auto status = encoder.Encode(bytes.data(), static_cast<std::int32_t>(bytes.size()), used);
        if (status == EncoderStatus::Success) {
            EXPECT_EQ(used, static_cast<std::int32_t>(bytes.size()));
        }
        return status;
    }
    std::vector<std::uint8_t> file() const { return readBytes(path); }
};

// ---- The default instance and the header at open ----

TEST_F(EncoderWAVTest, defaultInstanceDescribesItselfAndHasNoMetrics) {
    EXPECT_EQ(encoder.Description(), "Wave ACM Encoder");
    EXPECT_EQ(encoder.Extension(), "wav");
    EXPECT_EQ(encoder.FormatTag(), "PCM");
    EXPECT_EQ(encoder.FormatID(), "44.1 kHz 16 Bit Stereo");
    EXPECT_TRUE(encoder.WriteHeader());
    // Metrics are -1 until a file is open; index 2 is not a known metric and gives 0.
    EXPECT_EQ(encoder.EncoderMetrics(MetricBlockAlign), -1);
    EXPECT_EQ(encoder.EncoderMetrics(MetricBytesPerSecond), -1);
    EXPECT_EQ(encoder.EncoderMetrics(2), 0);
    EXPECT_FALSE(encoder.IsOpen());
    // With no file open there is no room, yet WouldOverflow still reports false.
    EXPECT_EQ(encoder.BytesUntilFull(), 0u);
    EXPECT_FALSE(encoder.WouldOverflow(kBuffer));
}

TEST_F(EncoderWAVTest, initCreatesTheFileSharedAndReservesAZeroHeader) {
    open();
    // For 44.1 kHz 16-bit stereo: block align 4 and 176400 bytes per second. The unknown index 7
    // gives 0.
    EXPECT_EQ(encoder.EncoderMetrics(MetricBlockAlign), 4);
    EXPECT_EQ(encoder.EncoderMetrics(MetricBytesPerSecond), 176400);
    EXPECT_EQ(encoder.EncoderMetrics(7), 0);
    // Forty-six zero bytes reserve room for the header, which is filled in by later updates.
    EXPECT_EQ(file(), std::vector<std::uint8_t>(46, 0));

    const auto created = files.callsOf(FileOp::CreateFile);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].path, path);
    EXPECT_EQ(created[0].access, platform::GENERIC_WRITE);
    // The file is shared for reading and writing, so other programs can open it during recording.
    EXPECT_EQ(created[0].shareMode, platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE);
    // CREATE_ALWAYS truncates any existing file at the path.
    EXPECT_EQ(created[0].disposition, platform::CREATE_ALWAYS);
    // Stream: opened, sized for one second, header prepared; in that order.
    EXPECT_EQ(streams.ops(), (std::vector<Op>{Op::Open, Op::Size, Op::PrepareHeader}));
    // The Size call asks for one second of source, the most a single Encode accepts.
    EXPECT_EQ(streams.calls()[1].length, static_cast<std::uint32_t>(kSecond));
}

TEST_F(EncoderWAVTest, openAndCloseGivesAnEmptyWaveOfFortySixBytes) {
    open();
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    const auto bytes = file();
    ASSERT_EQ(bytes.size(), 46u);
    // A RIFF size of 38 = 46 − 8 with no data; the data size at offset 42 is 0.
    EXPECT_EQ(le32(bytes, 4), 38u);
    EXPECT_EQ(le32(bytes, 42), 0u);
    EXPECT_EQ(bytes, expectedHeader(kCdFormat, 0));
    // Close releases the file, the stream and its prepared header.
    EXPECT_EQ(files.openFiles(), 0u);
    EXPECT_EQ(streams.openStreams(), 0u);
    EXPECT_EQ(streams.preparedHeaders(), 0u);
    // The stream was flushed at the end and released.
    const auto ops = streams.ops();
    EXPECT_EQ(std::vector<Op>(ops.end() - 3, ops.end()), (std::vector<Op>{Op::Convert, Op::UnprepareHeader, Op::Close}));
    // The Convert just before unprepare carries END, flushing the stream.
    EXPECT_EQ(streams.calls()[ops.size() - 3].flags, platform::ACM_STREAMCONVERTF_END);
}

TEST_F(EncoderWAVTest, oneBufferGivesTheExactFile) {
    const auto audio = pattern(kBuffer);
    open();
    EXPECT_EQ(encode(audio), EncoderStatus::Success);
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    const auto bytes = file();
    // 46 + 10240 = 10286 bytes, and a RIFF size of 10286 − 8 = 10278.
    ASSERT_EQ(bytes.size(), 10286u);
    EXPECT_EQ(le32(bytes, 4), 10278u);
    EXPECT_EQ(le32(bytes, 42), 10240u);
    std::vector<std::uint8_t> expected = expectedHeader(kCdFormat, kBuffer);
    expected.insert(expected.end(), audio.begin(), audio.end());
    EXPECT_EQ(bytes, expected);
}

TEST_F(EncoderWAVTest, aBufferOfMoreThanOneSecondIsRefusedWhole) {
    struct Case {
        std::int32_t length;
        EncoderStatus status;
    };
    // One byte over a second is refused whole: used stays at -7 and nothing is written. Exactly
    // one second is accepted.
    for (const Case c : {Case{kSecond + 1, EncoderStatus::BufferTooLarge}, Case{kSecond, EncoderStatus::Success}}) {
        SCOPED_TRACE(c.length);
        // Each case reopens the same path, which replaces the previous file.
        open();
        const auto audio = pattern(static_cast<std::size_t>(c.length));
        std::int32_t used = -7;
        EXPECT_EQ(encoder.Encode(audio.data(), c.length, used), c.status);
        EXPECT_EQ(used, c.status == EncoderStatus::Success ? c.length : -7);
        EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
        EXPECT_EQ(file().size(), 46u + (c.status == EncoderStatus::Success ? c.length : 0));
    }
}

TEST_F(EncoderWAVTest, badRateOrChannelsGiveBadFormatAndCreateNoFile) {
    struct Case {
        std::int32_t rate;
        std::int16_t channels;
    };
    // Zero, negative and 1 << 30 rates, and zero or negative channel counts, must all be refused.
    for (const Case c : {Case{0, 2}, Case{44100, 0}, Case{-44100, 2}, Case{44100, -1}, Case{1 << 30, 2}}) {
        SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.channels));
        EXPECT_EQ(encoder.EncoderInit(c.rate, c.channels, path), EncoderStatus::BadFormat);
        EXPECT_FALSE(exists(path));
        EXPECT_FALSE(encoder.IsOpen());
    }
    // Validation happens before any file or stream call.
    EXPECT_TRUE(files.calls().empty());
    EXPECT_EQ(streams.openStreams(), 0u);
}

TEST_F(EncoderWAVTest, aStreamThatCannotBeOpenedSizedOrPreparedGivesBadFormatAndLeavesNothingOpen) {
    struct Case {
        Op failing;
        std::vector<Op> calls;
    };
    // For each failing step, the calls made up to it plus cleanup. A failed Open leaves nothing to
    // close. After Size or PrepareHeader fails, the stream is closed with no unprepare, since no
    // header was prepared.
    const std::vector<Case> cases{
        {Op::Open, {Op::Open}},
        {Op::Size, {Op::Open, Op::Size, Op::Close}},
        {Op::PrepareHeader, {Op::Open, Op::Size, Op::PrepareHeader, Op::Close}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.failing));
        streams.clearCalls();
        // Arms a failure for the next call of that kind.
        streams.failNext(c.failing, platform::MMSYSERR_ERROR);
        EXPECT_EQ(encoder.EncoderInit(44100, 2, path), EncoderStatus::BadFormat);
        EXPECT_EQ(streams.ops(), c.calls);
        EXPECT_EQ(streams.openStreams(), 0u);
        // No file is created when the stream cannot be set up.
        EXPECT_FALSE(exists(path));
    }
}

TEST_F(EncoderWAVTest, aFileThatCannotBeCreatedGivesNoOutputAndReleasesTheStream) {
    struct Case {
        std::string name;
        std::string where;
        bool refuse;  // the platform refuses, as for a read-only folder
    };
    const std::vector<Case> cases{
        {"missing folder", dir.file("no such folder/x.wav"), false},
        {"a file as folder", path + "/x.wav", false},
        {"empty path", "", false},
        {"refused", dir.file("refused.wav"), true},
    };
    // Makes path a file, so path + "/x.wav" treats a file as a folder.
    writeBytes(path, {1, 2, 3});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        streams.clearCalls();
        if (c.refuse) files.failNext(FileOp::CreateFile);
        EXPECT_EQ(encoder.EncoderInit(44100, 2, c.where), EncoderStatus::NoOutput);
        EXPECT_FALSE(encoder.IsOpen());
        // The stream is fully set up before the file is tried, then torn down in reverse:
        // unprepare, then close.
        EXPECT_EQ(streams.ops(), (std::vector<Op>{Op::Open, Op::Size, Op::PrepareHeader, Op::UnprepareHeader, Op::Close}));
        EXPECT_EQ(streams.openStreams(), 0u);
        // A failed init leaves nothing to close, so close reports NoOutput.
        EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::NoOutput);
    }
    // The refused create leaves no file behind.
    EXPECT_FALSE(exists(dir.file("refused.wav")));
}

TEST_F(EncoderWAVTest, closingTwiceGivesNoOutputTheSecondTime) {
    open();
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    // Calls are cleared so the test can show that the second close makes none.
    files.clearCalls();
    streams.clearCalls();
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::NoOutput);
    EXPECT_TRUE(files.calls().empty());
    EXPECT_TRUE(streams.calls().empty());
    // The closed file is left untouched.
    EXPECT_EQ(file().size(), 46u);
}

TEST_F(EncoderWAVTest, encodeWithoutAnOpenFileTouchesNothing) {
    const auto audio = pattern(kBuffer);
    std::int32_t used = -1;
    // Before the first open no buffer fits the (empty) source buffer.
    EXPECT_EQ(encoder.Encode(audio.data(), kBuffer, used), EncoderStatus::BufferTooLarge);
    // used stays at -1 because nothing was taken.
    EXPECT_EQ(used, -1);
    // A zero-length buffer passes the size check, but with no file open nothing is converted.
    EXPECT_EQ(encoder.Encode(audio.data(), 0, used), EncoderStatus::NothingConverted);
    open();
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    files.clearCalls();
    streams.clearCalls();
    // After a close, a full buffer is no longer too large. Encode reports NothingConverted with
    // used 0 and makes no platform calls.
    EXPECT_EQ(encoder.Encode(audio.data(), kBuffer, used), EncoderStatus::NothingConverted);
    EXPECT_EQ(used, 0);
    EXPECT_TRUE(files.calls().empty());
    EXPECT_TRUE(streams.calls().empty());
}

TEST_F(EncoderWAVTest, initWhileOpenCompletesTheFirstFileBeforeCreatingTheNext) {
    const auto audio = pattern(kBuffer);
    const std::string second = dir.file("second.wav");
    open();
    EXPECT_EQ(encode(audio), EncoderStatus::Success);
    // Opens a second path while the first file is still open.
    open(second);
    auto first = readBytes(path);
    ASSERT_EQ(first.size(), 10286u);
    // The first file gets its full header before the second file is created.
    EXPECT_EQ(std::vector<std::uint8_t>(first.begin(), first.begin() + 46), expectedHeader(kCdFormat, kBuffer));
    // The second file starts with its 46 zero bytes.
    EXPECT_EQ(readBytes(second), std::vector<std::uint8_t>(46, 0));
    // Only the second file and its stream remain open.
    EXPECT_EQ(files.openFiles(), 1u);
    EXPECT_EQ(streams.openStreams(), 1u);
}

TEST_F(EncoderWAVTest, withoutHeaderTheFileHoldsOnlyTheAudio) {
    const auto audio = pattern(3 * kBuffer);
    // Turned off before open, so the file gets no 46-byte header room.
    encoder.WriteHeader(false);
    open();
    EXPECT_EQ(file().size(), 0u);
    EXPECT_EQ(encode(audio), EncoderStatus::Success);
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    EXPECT_EQ(file(), audio);
    // Without a header there are no in-place header writes.
    EXPECT_TRUE(files.callsOf(FileOp::WriteFileAt).empty());
}

TEST_F(EncoderWAVTest, writeHeaderCannotChangeWhileAFileIsOpen) {
    open();
    try {
        encoder.WriteHeader(false);
        FAIL() << "no error";
    } catch (const EncoderError& e) {
        // Error 90 with this message; the setting stays true.
        EXPECT_EQ(e.number(), 90);
        EXPECT_STREQ(e.what(), "Encoder already running!");
    }
    EXPECT_TRUE(encoder.WriteHeader());
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    // Once the file is closed, the setting can change again.
    encoder.WriteHeader(false);
    EXPECT_FALSE(encoder.WriteHeader());
}

TEST_F(EncoderWAVTest, anExistingFileIsReplaced) {
    // A 100000-byte file must be replaced, leaving only 46 + 10240 bytes.
    writeBytes(path, pattern(100000, 9));
    const auto audio = pattern(kBuffer);
    open();
    EXPECT_EQ(encode(audio), EncoderStatus::Success);
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    EXPECT_EQ(file().size(), 10286u);
    EXPECT_EQ(le32(file(), 42), 10240u);
}

TEST_F(EncoderWAVTest, destructionCompletesAnOpenFile) {
    const auto audio = pattern(kBuffer);
    {
        // Declared before temporary so it is destroyed after it, because the encoder's destructor
        // still uses its stream.
        SimConversionStreams ownStreams;
        EncoderWAV temporary(files, ownStreams, chooser);
        ASSERT_EQ(temporary.EncoderInit(44100, 2, path), EncoderStatus::Success);
        std::int32_t used = 0;
        ASSERT_EQ(temporary.Encode(audio.data(), kBuffer, used), EncoderStatus::Success);
    }
    // Leaving the scope finished the file with a full header and released the file handle.
    EXPECT_EQ(file().size(), 10286u);
    EXPECT_EQ(le32(file(), 42), 10240u);
    EXPECT_EQ(files.openFiles(), 0u);
}

// ---- Buffers the encoder cannot read, conversions that fail ----

TEST_F(EncoderWAVTest, nullOrEmptyBuffersWriteNothingAndNeverCrash) {
    const auto audio = pattern(kBuffer);
    open();
    EXPECT_EQ(encode(audio), EncoderStatus::Success);
    std::int32_t used = -1;
    // A null pointer with length 0, and a real buffer with length 0, both succeed and consume
    // nothing.
    EXPECT_EQ(encoder.Encode(nullptr, 0, used), EncoderStatus::Success);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(encoder.Encode(audio.data(), 0, used), EncoderStatus::Success);
    EXPECT_EQ(used, 0);
    // Nothing to read from: the last buffer is not written again.
    used = -1;
    // A null source, or a negative length, gives NothingConverted with used 0.
    EXPECT_EQ(encoder.Encode(nullptr, kBuffer, used), EncoderStatus::NothingConverted);
    EXPECT_EQ(used, 0);
    used = -1;
    EXPECT_EQ(encoder.Encode(audio.data(), -4, used), EncoderStatus::NothingConverted);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    // Only the first buffer reached the file.
    EXPECT_EQ(file().size(), 10286u);
}

TEST_F(EncoderWAVTest, aFailedConversionWritesNothing) {
    const auto audio = pattern(kBuffer);
    open();
    // No source used: NothingConverted.
    streams.failNext(Op::Convert, platform::MMSYSERR_ERROR);
    std::int32_t used = -1;
    EXPECT_EQ(encoder.Encode(audio.data(), kBuffer, used), EncoderStatus::NothingConverted);
    EXPECT_EQ(used, 0);
    // Some source used although the call failed: not an error for the
    // caller, but nothing is written either.
    streams.setConvertScript([](platform::StreamHeader& h, std::uint32_t) {
        h.cbSrcLengthUsed = 4;
        h.cbDstLengthUsed = 4;
        return platform::MMSYSERR_ERROR;
    });
    EXPECT_EQ(encoder.Encode(audio.data(), kBuffer, used), EncoderStatus::Success);
    // The 4 bytes count as used so the caller can advance, but the failed output is not written.
    EXPECT_EQ(used, 4);
    streams.setConvertScript(nullptr);
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    // Only the header remains; neither attempt wrote audio.
    EXPECT_EQ(file().size(), 46u);
}

TEST_F(EncoderWAVTest, bufferUsedTellsWhatTheConversionConsumed) {
    const auto audio = pattern(kBuffer);
    open();
    // Consumes and copies only half of each source, and checks that Encode asks for whole blocks.
    streams.setConvertScript([](platform::StreamHeader& h, std::uint32_t flags) {
        EXPECT_EQ(flags, platform::ACM_STREAMCONVERTF_BLOCKALIGN);
        h.cbSrcLengthUsed = h.cbSrcLength / 2;
        h.cbDstLengthUsed = h.cbSrcLength / 2;
        std::memcpy(h.pbDst, h.pbSrc, h.cbDstLengthUsed);
        return platform::MMSYSERR_NOERROR;
    });
    std::int32_t used = 0;
    EXPECT_EQ(encoder.Encode(audio.data(), kBuffer, used), EncoderStatus::Success);
    // used reports 5120, so the caller knows to pass the rest again.
    EXPECT_EQ(used, kBuffer / 2);
    streams.setConvertScript(nullptr);
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    const auto bytes = file();
    // The file holds exactly that half.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 46, bytes.end()),
              std::vector<std::uint8_t>(audio.begin(), audio.begin() + kBuffer / 2));
}

// ---- Header kept up to date while recording ----

TEST_F(EncoderWAVTest, theHeaderIsValidFromTheFirstAudioAndUpdatedAboutOnceASecond) {
    open();
    std::vector<std::uint8_t> all;
    std::vector<std::uint32_t> declared;  // data size in the file after each buffer
    // After every buffer the file must parse as a wave whose RIFF size matches its data size.
    for (int i = 0; i < 40; ++i) {
        const auto audio = pattern(kBuffer, static_cast<std::uint32_t>(i));
        all.insert(all.end(), audio.begin(), audio.end());
        ASSERT_EQ(encode(audio), EncoderStatus::Success);
        const auto bytes = file();
        const auto wave = parseWave(bytes);
        ASSERT_TRUE(wave) << "after buffer " << i;
        EXPECT_EQ(wave->riffSize, wave->dataSize + 38);
        EXPECT_EQ(wave->format, kCdFormat);
        declared.push_back(wave->dataSize);
    }
    // First audio, then each time a second (176400 bytes) has gathered.
    std::vector<std::uint32_t> expected;
    // Recomputes the schedule: the first update at 10240 bytes, then one each time 176400 bytes
    // have gathered since the last. Eighteen buffers (184320 bytes) is the first step to reach
    // that, so updates fall after buffers 1, 19 and 37.
    std::uint32_t last = 0;
    for (std::uint32_t i = 1; i <= 40; ++i) {
        const std::uint32_t written = i * kBuffer;
        if (last == 0 || written - last >= static_cast<std::uint32_t>(kSecond)) last = written;
        expected.push_back(last);
    }
    EXPECT_EQ(declared, expected);
    // Each update is one small write of the header in place.
    const auto updates = files.callsOf(FileOp::WriteFileAt);
    // Three updates in 40 buffers, each a single 46-byte write at offset 0.
    EXPECT_EQ(updates.size(), 3u);
    for (const auto& u : updates) {
        EXPECT_EQ(u.offset, 0);
        EXPECT_EQ(u.count, 46u);
    }
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    // At close the header counts all 409600 bytes.
    std::vector<std::uint8_t> closed = expectedHeader(kCdFormat, static_cast<std::uint32_t>(all.size()));
    closed.insert(closed.end(), all.begin(), all.end());
    EXPECT_EQ(file(), closed);
}

TEST_F(EncoderWAVTest, aLongFormatRecordIsUpdatedByItsTwoSizesOnly) {
    // A 50-byte record (32 bytes of extra data) that the stream accepts and
    // "converts" by copying.
    std::vector<std::uint8_t> record(50, 0);
    record[0] = 2;                                        // tag
    record[2] = 2;                                        // channels
    std::memcpy(&record[4], &kCdFormat[4], 12);          // rate .. bits
    record[16] = 32;                                      // extra size
    for (int i = 18; i < 50; ++i) record[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    // The simulated stream accepts this record under these names.
    streams.setAcceptedFormats({{record, "Packed", "packed"}});
    streams.setConvertScript([](platform::StreamHeader& h, std::uint32_t) {
        h.cbSrcLengthUsed = h.cbDstLengthUsed = h.cbSrcLength;
        if (h.cbSrcLength) std::memcpy(h.pbDst, h.pbSrc, h.cbSrcLength);
        return platform::MMSYSERR_NOERROR;
    });
    encoder.SetFormat(record.data(), 50, "packed", "Packed");
    open();
    // 46 + 32 extra bytes: a zeroed 78-byte header.
    EXPECT_EQ(file(), std::vector<std::uint8_t>(78, 0));
    std::vector<std::uint8_t> all;
    for (int i = 0; i < 20; ++i) {
        const auto audio = pattern(kBuffer, static_cast<std::uint32_t>(i));
        all.insert(all.end(), audio.begin(), audio.end());
        ASSERT_EQ(encode(audio), EncoderStatus::Success);
    }
    // Updates came after buffers 1 and 19. The first writes all 78 bytes; the second writes only
    // the RIFF size at offset 4 and the data size at offset 74 (78 − 4). That makes three writes.
    const auto updates = files.callsOf(FileOp::WriteFileAt);
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[0].offset, 0);  // the first: the whole header
    EXPECT_EQ(updates[0].count, 78u);
    EXPECT_EQ(updates[1].offset, 4);
    EXPECT_EQ(updates[1].count, 4u);
    EXPECT_EQ(updates[2].offset, 74);
    EXPECT_EQ(updates[2].count, 4u);
    auto wave = parseWave(file());
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->dataSize, 19u * kBuffer);
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    std::vector<std::uint8_t> closed = expectedHeader(record, static_cast<std::uint32_t>(all.size()));
    closed.insert(closed.end(), all.begin(), all.end());
    EXPECT_EQ(file(), closed);
}

TEST_F(EncoderWAVTest, theHeaderDescribesTheFormatTheFileWasOpenedWith) {
    const auto audio = pattern(kBuffer);
    open();
    EXPECT_EQ(encode(audio), EncoderStatus::Success);
    // Changing the output format mid-file must not relabel this file's audio.
    encoder.SetPCMFormat(22050, 1, "", "");
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    const auto wave = parseWave(file());
    ASSERT_TRUE(wave);
    // The header keeps the format the file was opened with.
    EXPECT_EQ(wave->format, kCdFormat);
    EXPECT_EQ(file().size(), 10286u);
}

// ---- The file's limit and rolling over ----

TEST_F(EncoderWAVTest, aBufferThatWouldPassTheLimitIsRefusedWholeAndTheCallerCanRollOver) {
    // The limit is capped at the largest size a 32-bit RIFF field can describe; asking for more
    // gives the cap.
    EXPECT_EQ(EncoderWAV::kMaxFileLength, 0xFFFFFFFFull);
    EXPECT_EQ(encoder.FileLengthLimit(), EncoderWAV::kMaxFileLength);
    encoder.SetFileLengthLimit(EncoderWAV::kMaxFileLength + 100);
    EXPECT_EQ(encoder.FileLengthLimit(), EncoderWAV::kMaxFileLength);
    open();
    // The room is the limit minus the 46-byte header.
    EXPECT_EQ(encoder.BytesUntilFull(), EncoderWAV::kMaxFileLength - 46);

    // Room for exactly three buffers after the header.
    encoder.SetFileLengthLimit(46 + 3 * kBuffer);
    std::vector<std::uint8_t> all;
    for (std::uint32_t i = 0; i < 3; ++i) {
        // The room falls by one buffer each time: 30720, 20480, 10240.
        EXPECT_EQ(encoder.BytesUntilFull(), (3 - i) * static_cast<std::uint64_t>(kBuffer));
        EXPECT_FALSE(encoder.WouldOverflow(kBuffer));
        const auto audio = pattern(kBuffer, i);
        all.insert(all.end(), audio.begin(), audio.end());
        EXPECT_EQ(encode(audio), EncoderStatus::Success);
    }
    // Exactly at the limit: not even four bytes more.
    EXPECT_EQ(encoder.BytesUntilFull(), 0u);
    EXPECT_TRUE(encoder.WouldOverflow(4));
    EXPECT_FALSE(encoder.WouldOverflow(0));
    const auto next = pattern(kBuffer, 3);
    std::int32_t used = -1;
    // Refused whole: nothing is consumed and the file does not grow.
    EXPECT_EQ(encoder.Encode(next.data(), kBuffer, used), EncoderStatus::FileFull);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(file().size(), 46u + 3 * kBuffer);

    // Rolling over: the refused buffer opens the next file.
    const std::string second = dir.file("second.wav");
    // The caller closes, opens a new file and passes the refused buffer again.
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    open(second);
    EXPECT_EQ(encode(next), EncoderStatus::Success);
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);

    std::vector<std::uint8_t> first = expectedHeader(kCdFormat, 3 * kBuffer);
    first.insert(first.end(), all.begin(), all.end());
    EXPECT_EQ(file(), first);
    std::vector<std::uint8_t> rolled = expectedHeader(kCdFormat, kBuffer);
    rolled.insert(rolled.end(), next.begin(), next.end());
    EXPECT_EQ(readBytes(second), rolled);
}

TEST_F(EncoderWAVTest, theLimitCountsWhatTheConversionMayProduce) {
    // A destination twice as large as the source, per the stream's own size.
    std::vector<std::uint8_t> record = kCdFormat;
    record[2] = 4;  // four channels: the stream makes 8 bytes of every 4
    streams.setAcceptedFormats({{record, "PCM", "quad"}});
    // With a 2:1 ratio, the stream's size bound is twice the source length.
    streams.setSizeRatio(2, 1);
    encoder.SetFormat(record.data(), 18, "quad", "PCM");
    open();
    // Room for 2 × kBuffer of output.
    encoder.SetFileLengthLimit(46 + 2 * kBuffer);
    // kBuffer of source may become 2 × kBuffer, which fits exactly; kBuffer + 4 may become 2 ×
    // kBuffer + 8, which passes the limit.
    EXPECT_FALSE(encoder.WouldOverflow(kBuffer));
    EXPECT_TRUE(encoder.WouldOverflow(kBuffer + 4));
}

// ---- A disk that fills up ----

TEST_F(EncoderWAVTest, aFullDiskGivesWriteFailedAndTheFileStaysWholeBlocks) {
    // Room for two buffers and 5000 bytes of a third.
    files.setDiskLimit(46 + 2 * kBuffer + 5000);
    open();
    const auto a = pattern(kBuffer, 1);
    const auto b = pattern(kBuffer, 2);
    const auto c = pattern(kBuffer, 3);
    const auto d = pattern(kBuffer, 4);
    EXPECT_EQ(encode(a), EncoderStatus::Success);
    EXPECT_EQ(encode(b), EncoderStatus::Success);
    std::int32_t used = 0;
    // The third write runs out of room.
    EXPECT_EQ(encoder.Encode(c.data(), kBuffer, used), EncoderStatus::WriteFailed);
    // used is the full buffer, since the conversion consumed it even though the write failed.
    EXPECT_EQ(used, kBuffer);
    // The half-written buffer is gone; the header is valid up to its last
    // update (after the first buffer).
    auto bytes = file();
    EXPECT_EQ(bytes.size(), 46u + 2 * kBuffer);
    auto wave = parseWave(bytes);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->dataSize, static_cast<std::uint32_t>(kBuffer));
    // The file stays open after a write failure.
    EXPECT_TRUE(encoder.IsOpen());

    // Space comes back: recording goes on aligned after the good audio.
    files.setDiskLimit(std::nullopt);
    EXPECT_EQ(encode(d), EncoderStatus::Success);
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    std::vector<std::uint8_t> expected = expectedHeader(kCdFormat, 3 * kBuffer);
    for (const auto* part : {&a, &b, &d}) expected.insert(expected.end(), part->begin(), part->end());
    EXPECT_EQ(file(), expected);
}

TEST_F(EncoderWAVTest, aFailedWriteOfTheHeaderRoomStillKeepsTheAudioBehindTheHeader) {
    // The 46-byte write of the header room at open fails.
    files.failNext(FileOp::WriteFile);
    open();
    const auto audio = pattern(kBuffer);
    EXPECT_EQ(encode(audio), EncoderStatus::Success);
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    // The audio still lands at offset 46, and the header is complete after close.
    std::vector<std::uint8_t> expected = expectedHeader(kCdFormat, kBuffer);
    expected.insert(expected.end(), audio.begin(), audio.end());
    EXPECT_EQ(file(), expected);
}

TEST_F(EncoderWAVTest, writeFailuresAtCloseStillCloseTheFile) {
    open();
    EXPECT_EQ(encode(pattern(kBuffer)), EncoderStatus::Success);
    // Makes WriteFile calls fail during close.
    files.failNext(FileOp::WriteFile, 10);
    // Close still reports Success and releases the file, the stream and the header.
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    EXPECT_FALSE(encoder.IsOpen());
    EXPECT_EQ(files.openFiles(), 0u);
    EXPECT_EQ(streams.openStreams(), 0u);
    // What the last update wrote is still there.
    const auto wave = parseWave(file());
    ASSERT_TRUE(wave);
    // The header from the update after buffer 1 is still in place.
    EXPECT_EQ(wave->dataSize, static_cast<std::uint32_t>(kBuffer));
}

// ---- Output formats ----

TEST_F(EncoderWAVTest, setPcmFormatDescribesTheFormatWhenNoTextIsGiven) {
    struct Case {
        std::int32_t rate;
        std::int16_t channels;
        std::string id;
        std::string tag;
        std::string expectedId;
        std::string expectedTag;
    };
    // Empty id and tag texts are replaced with generated ones; texts that are given are kept as
    // they are.
    const std::vector<Case> cases{
        {44100, 2, "", "", "44.1 16 Bit stereo", "PCM"},
        {8000, 1, "", "", "8 16 Bit mono", "PCM"},
        {22050, 2, "", "", "22.1 16 Bit stereo", "PCM"},
        {11025, 1, "", "", "11 16 Bit mono", "PCM"},
        {48000, 2, "48 kHz", "Linear", "48 kHz", "Linear"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        encoder.SetPCMFormat(c.rate, c.channels, c.id, c.tag);
        EXPECT_EQ(encoder.FormatID(), c.expectedId);
        EXPECT_EQ(encoder.FormatTag(), c.expectedTag);
    }
}

TEST_F(EncoderWAVTest, theChosenPcmFormatIsTheRecordInTheFile) {
    encoder.SetPCMFormat(8000, 1, "", "");
    // Mono at 8000 Hz in, the same out: a pass-through stream.
    ASSERT_EQ(encoder.EncoderInit(8000, 1, path), EncoderStatus::Success);
    // For 8000 Hz mono 16-bit: block align 2 and 16000 bytes per second.
    EXPECT_EQ(encoder.EncoderMetrics(MetricBlockAlign), 2);
    EXPECT_EQ(encoder.EncoderMetrics(MetricBytesPerSecond), 16000);
    // Exactly one second at this rate is accepted; 16002 bytes is over it.
    EXPECT_EQ(encode(pattern(16000)), EncoderStatus::Success);
    std::int32_t used = 0;
    EXPECT_EQ(encoder.Encode(pattern(16002).data(), 16002, used), EncoderStatus::BufferTooLarge);
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    const auto wave = parseWave(file());
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->format, (std::vector<std::uint8_t>{1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 0, 0}));
    EXPECT_EQ(wave->dataSize, 16000u);
    // A format the stream cannot convert 44.1 kHz stereo to: BadFormat.
    EXPECT_EQ(encoder.EncoderInit(44100, 2, path), EncoderStatus::BadFormat);
}

TEST_F(EncoderWAVTest, setFormatWithoutARecordChangesNothing) {
    // A null record, a zero length and a negative length each leave the format unchanged.
    encoder.SetFormat(nullptr, 18, "x", "y");
    encoder.SetFormat(kCdFormat.data(), 0, "x", "y");
    encoder.SetFormat(kCdFormat.data(), -18, "x", "y");
    EXPECT_EQ(encoder.FormatID(), "44.1 kHz 16 Bit Stereo");
    EXPECT_EQ(encoder.FormatTag(), "PCM");
    open();
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    // The file is written in the default format.
    EXPECT_EQ(file(), expectedHeader(kCdFormat, 0));
}

TEST_F(EncoderWAVTest, selectFormatAsksForFormatsConvertibleFromThePcmInput) {
    std::vector<std::uint8_t> mono22 = {1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0, 0, 0};
    // The simulated stream accepts this record with these texts.
    streams.setAcceptedFormats({{mono22, "PCM", "22.05 kHz, 16 Bit, Mono"}});
    // The dialog's texts come back NUL-terminated; anything after is noise.
    chooser.answer({mono22, std::string("PCM\0junk", 8), std::string("22.05 kHz, 16 Bit, Mono\0old", 27)});
    // 0x1234 is passed through as the owner window.
    EXPECT_EQ(encoder.SelectFormat(44100, 2, 0x1234, "Choose Format"), EncoderStatus::Success);
    ASSERT_EQ(chooser.requests().size(), 1u);
    const auto& request = chooser.requests()[0];
    EXPECT_EQ(request.cbStruct, 1432u);
    EXPECT_EQ(request.fdwStyle, 0u);
    EXPECT_EQ(request.hwndOwner, 0x1234u);
    EXPECT_EQ(request.cbwfx, 131072u);
    EXPECT_EQ(request.title, "Choose Format");
    EXPECT_EQ(request.fdwEnum, platform::ACM_FORMATENUMF_CONVERT);
    // The chooser is asked to list formats convertible from kCdFormat, starting from that record.
    EXPECT_EQ(request.enumFormat, kCdFormat);
    EXPECT_EQ(request.initialRecord, kCdFormat);
    // The texts are cut at the first NUL.
    EXPECT_EQ(encoder.FormatID(), "22.05 kHz, 16 Bit, Mono");
    EXPECT_EQ(encoder.FormatTag(), "PCM");

    // The next file is written in the chosen format.
    streams.setConvertScript([](platform::StreamHeader& h, std::uint32_t) {
        // Consumes all of the source and outputs a quarter of its length, filled with 0x55.
        h.cbSrcLengthUsed = h.cbSrcLength;
        h.cbDstLengthUsed = h.cbSrcLength / 4;
        std::memset(h.pbDst, 0x55, h.cbDstLengthUsed);
        return platform::MMSYSERR_NOERROR;
    });
    open();
    EXPECT_EQ(encode(pattern(kBuffer)), EncoderStatus::Success);
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    const auto wave = parseWave(file());
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->format, mono22);
    // 10240 / 4 = 2560 bytes.
    EXPECT_EQ(wave->dataSize, static_cast<std::uint32_t>(kBuffer / 4));
}

TEST_F(EncoderWAVTest, selectFormatCancelledOrFailedGivesNoFormatChosenAndChangesNothing) {
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "failed");
        if (cancel) chooser.cancel();
        else chooser.fail(platform::MMSYSERR_NOMEM);
        // Cancelled or failed, SelectFormat gives NoFormatChosen and the format stays at the
        // default.
        EXPECT_EQ(encoder.SelectFormat(8000, 1, 0, "Format"), EncoderStatus::NoFormatChosen);
        EXPECT_EQ(encoder.FormatID(), "44.1 kHz 16 Bit Stereo");
        EXPECT_EQ(encoder.FormatTag(), "PCM");
    }
    open();
    EXPECT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    // The next file still uses the default format.
    EXPECT_EQ(file(), expectedHeader(kCdFormat, 0));
}

}  // namespace
