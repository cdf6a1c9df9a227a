// The start-up repair of recordings a killed run left behind: a table of
// layouts over real files, failing file services, and a recorder killed
// with SIGKILL whose file is then read by sox.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "encoder/EncoderWAV.h"
#include "encoder/RecordingRepair.h"
#include "platform/linux/PosixFileSystem.h"
#include "platform/linux/PosixFiles.h"
#include "platform/linux/SoxrConversionStreams.h"
#include "platform/sim/SimEventLog.h"
#include "platform/sim/SimFileSystem.h"
#include "platform/sim/SimFiles.h"
#include "platform/sim/SimFormatChooser.h"
#include "support/EncoderTestSupport.h"
#include "support/KilledChild.h"
#include "support/Shell.h"

using namespace sonivell;
using namespace sonivell::test;
using sonivell::platform::linux_::PosixFiles;
using sonivell::platform::linux_::PosixFileSystem;
using sonivell::platform::linux_::SoxrConversionStreams;
using sonivell::platform::sim::SimEventLog;
using sonivell::platform::sim::SimFiles;
using sonivell::platform::sim::SimFileSystem;
using sonivell::platform::sim::SimFormatChooser;

namespace {

// Bytes per Encode call in the killed run: 2560 stereo 16-bit frames.
constexpr std::uint32_t kBuffer = 10240;
const std::string kName = "Recorded_12-06-26 091530.wav";

// A WAVE format record: tag, channels, rate, bytes per second, block align, bits, and no extra
// bytes; pcm(44100, 1, 16) has align 2 and 88200 bytes per second, and pcm(8000, 1, 8) has align
// 1.
std::vector<std::uint8_t> pcm(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits) {
    const auto align = static_cast<std::uint16_t>(bits / 8 * channels);
    const auto bytes = WaveFormatEx{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0}.toBytes();
    return {bytes.begin(), bytes.end()};
}

// Writes v little-endian at `at`; at() throws on an offset past the end.
void set32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}

// A file as a killed run leaves it: the header counts `counted` bytes of
// audio, the file holds `held`.
std::vector<std::uint8_t> killedFile(std::uint32_t counted, std::uint32_t held,
                                     const std::vector<std::uint8_t>& format = kCdFormat) {
    // The 46-byte header: RIFF size at 4, fmt size at 16, tag at 20, channels at 22, rate at 24,
    // bytes per second at 28, block align at 32, bits at 34, extra size at 36, the data tag at 38,
    // the data size at 42, and the audio from 46.
    auto bytes = expectedHeader(format, counted);
    const auto audio = pattern(held, 7);
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    return bytes;
}

// The same file with the sizes a completed recording of `counted` bytes has.
std::vector<std::uint8_t> withSizes(std::vector<std::uint8_t> bytes, std::uint32_t counted) {
    // The RIFF size counts all but its first 8 bytes: 38 header bytes plus the audio.
    set32(bytes, 4, counted + 38);
    set32(bytes, 42, counted);
    return bytes;
}

// Runs over the real POSIX services, so the files on disk are what the repair sees.
struct RepairFolderTest : testing::Test {
    TempDir dir;
    PosixFiles files;
    PosixFileSystem fileSystem;
    SimEventLog log;
};

TEST(RecordingRepairNames, onlyTheNamesTheProgramGivesItsRecordings) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Recorded_12-06-26 091530.wav", true},
        {"Recorded_01-31-99 235959 (2).wav", true},
        {"Recorded_01-31-99 235959 (117).wav", true},
        {"Recorded_12-06-26 091530 (1).wav", false},   // numbering starts at 2
        {"Recorded_12-06-26 091530 (02).wav", false},
        {"Recorded_12-06-26 091530 ().wav", false},
        {"Recorded_12-06-26 091530 (2x).wav", false},
        {"Recorded_12-06-26 091530(2).wav", false},
        {"Recorded_12-06-26 09153.wav", false},
        {"Recorded_12-06-2x 091530.wav", false},
        {"Recorded_12/06/26 091530.wav", false},
        {"Recorded_12-06-26_091530.wav", false},
        {"Recorded_12-06-26 091530.WAV", false},
        {"Recorded_12-06-26 091530.wav.part", false},
        {"recorded_12-06-26 091530.wav", false},
        {".Recorded_12-06-26 091530.wav", false},
        {"Recorded_.wav", false},
        {"interview.wav", false},
    };
    // A valid name is "Recorded_" with a date and a six-digit time, then either nothing or " (n)"
    // where n starts at 2 and has no leading zero, then ".wav" in lower case.
    for (const auto& [name, ours] : cases) EXPECT_EQ(RecordingRepair::IsRecordingName(name), ours) << name;
}

TEST_F(RepairFolderTest, repairsKilledRecordingsAndLeavesEverythingElseByteForByte) {
    struct Case {
        std::string what;
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::optional<std::uint32_t> repairedTo;  // nullopt: untouched
    };
    // The header counts 19 buffers but 25 are on disk, so the repair raises the data size to 25 *
    // kBuffer.
    const auto killed = killedFile(19 * kBuffer, 25 * kBuffer);
    const auto mono = pcm(44100, 1, 16);
    const auto eight = pcm(8000, 1, 8);
    // A repaired size is what the file holds, rounded down to whole frames of the block align, and
    // only when that exceeds the count: 5 * kBuffer + 3 becomes 5 * kBuffer, mono 1001 becomes
    // 1000, while 403 over a count of 400 rounds to 400 and is left alone.
    std::vector<Case> cases = {
        {"killed a second after its last update", kName, killed, 25 * kBuffer},
        {"a numbered name", "Recorded_12-06-26 091530 (2).wav", killed, 25 * kBuffer},
        {"a partial frame at the end stays uncounted", "Recorded_12-06-26 091531.wav",
         killedFile(4 * kBuffer, 5 * kBuffer + 3), 5 * kBuffer},
        {"updated once, at its first audio", "Recorded_12-06-26 091532.wav", killedFile(kBuffer, 3 * kBuffer),
         3 * kBuffer},
        {"a header counting nothing", "Recorded_12-06-26 091533.wav", killedFile(0, 4000), 4000},
        {"mono", "Recorded_12-06-26 091534.wav", killedFile(100, 1001, mono), 1000},
        {"8-bit mono: every byte a frame", "Recorded_12-06-26 091535.wav", killedFile(100, 1001, eight), 1001},
        {"completed", "Recorded_12-06-26 091536.wav", withSizes(killed, 25 * kBuffer), std::nullopt},
        {"completed and empty", "Recorded_12-06-26 091537.wav", expectedHeader(kCdFormat, 0), std::nullopt},
        {"only a partial frame more than counted", "Recorded_12-06-26 091538.wav", killedFile(400, 403),
         std::nullopt},
        {"counts more than the file holds (a cut copy)", "Recorded_12-06-26 091539.wav", killedFile(4000, 400),
         std::nullopt},
        {"killed before its first update: no header yet", "Recorded_12-06-26 091540.wav",
         [] {
             // A file of 46 zero bytes and then audio, as it is before its first header write: no
             // RIFF tag, so nothing to repair.
             std::vector<std::uint8_t> b(46, 0);
             const auto audio = pattern(8000);
             b.insert(b.end(), audio.begin(), audio.end());
             return b;
         }(),
         std::nullopt},
        {"shorter than a header", "Recorded_12-06-26 091541.wav", {'R', 'I', 'F', 'F', 0, 0}, std::nullopt},
        {"empty", "Recorded_12-06-26 091542.wav", {}, std::nullopt},
    };
    // Our names with layouts the program does not write.
    const auto mutated = [&](std::string what, const std::function<void(std::vector<std::uint8_t>&)>& change) {
        auto bytes = killed;
        change(bytes);
        cases.push_back({std::move(what), "Recorded_12-06-27 1000" + std::to_string(10 + cases.size()) + ".wav",
                         bytes, std::nullopt});
    };
    mutated("RIFX (big-endian)", [](auto& b) { b[3] = 'X'; });
    mutated("RF64", [](auto& b) { std::memcpy(b.data(), "RF64", 4); });
    mutated("not WAVE", [](auto& b) { std::memcpy(b.data() + 8, "AVI ", 4); });
    // Tag 3 is IEEE float.
    mutated("float samples", [](auto& b) { b[20] = 3; });
    mutated("extensible format", [](auto& b) { b[20] = 0xFE; b[21] = 0xFF; });
    // The block align and bytes per second are kept consistent, so only the bit depth is refused;
    // the same holds for six channels below.
    mutated("24 bits", [](auto& b) { b[34] = 24; b[32] = 6; set32(b, 28, 44100 * 6); });
    mutated("six channels", [](auto& b) { b[22] = 6; b[32] = 12; set32(b, 28, 44100 * 12); });
    // For stereo 16-bit the align must be 4.
    mutated("inconsistent block align", [](auto& b) { b[32] = 3; });
    // 176400 would be consistent; it is off by one.
    mutated("inconsistent bytes per second", [](auto& b) { set32(b, 28, 176401); });
    mutated("a rate of 0", [](auto& b) { set32(b, 24, 0); set32(b, 28, 0); });
    mutated("extra format bytes announced", [](auto& b) { b[36] = 2; });
    // The fmt record is then 16 bytes, so the data tag is not where the 18-byte layout puts it.
    mutated("a 16-byte fmt record", [](auto& b) { set32(b, 16, 16); });
    mutated("a LIST chunk where data should be", [](auto& b) { std::memcpy(b.data() + 38, "LIST", 4); });
    // This RIFF size matches the real file length, but our layout requires exactly data size + 38.
    mutated("RIFF size not data + 38", [](auto& b) { set32(b, 4, static_cast<std::uint32_t>(b.size() - 8)); });
    // 19 * kBuffer + 2 is not a whole number of 4-byte frames; the RIFF size keeps the + 38 rule,
    // so only that is wrong.
    mutated("a data size of part frames", [](auto& b) { set32(b, 42, 19 * kBuffer + 2); set32(b, 4, 19 * kBuffer + 40); });
    // Killed layouts under names that are not ours.
    for (const char* name : {"interview.wav", "Recorded_12-06-26 091530.WAV", "Recorded_12-06-26 091530 (1).wav",
                                   "recorded_12-06-26 091530.wav", "Recorded_12-06-26 091530.wav.part"})
        cases.push_back({"not our name: " + std::string(name), name, killed, std::nullopt});

    // All the files are written before one run of the repair over the folder.
    for (const auto& c : cases) writeBytes(dir.file(c.name), c.bytes);
    // A link and a folder under our names are not recordings of their own.
    const std::string elsewhere = dir.file("elsewhere.bin");
    writeBytes(elsewhere, killed);
    // A link under our name to a killed file elsewhere.
    std::filesystem::create_symlink(elsewhere, dir.file("Recorded_12-06-28 120000.wav"));
    std::filesystem::create_directory(dir.file("Recorded_12-06-28 120001.wav"));

    const auto repaired = RepairRecordings(files, fileSystem, log, dir.path());

    std::size_t expectedRepairs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto now = readBytes(dir.file(c.name));
        if (!c.repairedTo) {
            EXPECT_EQ(now, c.bytes);
            continue;
        }
        ++expectedRepairs;
        // Only the two size fields change; the audio stays as it was.
        EXPECT_EQ(now, withSizes(c.bytes, *c.repairedTo));
        const auto it = std::find_if(repaired.begin(), repaired.end(),
                                     [&](const RepairedRecording& r) { return r.path == dir.file(c.name); });
        ASSERT_NE(it, repaired.end());
        // dataSizeBefore is the count the header had at offset 42.
        EXPECT_EQ(it->dataSizeBefore, le32(c.bytes, 42));
        EXPECT_EQ(it->dataSizeAfter, *c.repairedTo);
    }
    // The link is not followed: its target keeps the old count.
    EXPECT_EQ(readBytes(elsewhere), killed);
    EXPECT_EQ(repaired.size(), expectedRepairs);
    // One log line per repaired file, naming it and how much it holds now.
    ASSERT_EQ(log.errors().size(), expectedRepairs);
    const auto line = std::find_if(log.errors().begin(), log.errors().end(), [&](const std::string& text) {
        return text.find(dir.file(kName) + " ") != std::string::npos;
    });
    ASSERT_NE(line, log.errors().end());
    // 19 * 10240 = 194560 bytes over 176400 bytes a second is 1.10 s; 25 * 10240 = 256000 is 1.45
    // s.
    EXPECT_NE(line->find("counted 1.10 s of audio, now all 1.45 s"), std::string::npos) << *line;

    // A second start finds nothing to do.
    EXPECT_TRUE(RepairRecordings(files, fileSystem, log, dir.path() + "/").empty());
    EXPECT_EQ(log.errors().size(), expectedRepairs);
}

TEST_F(RepairFolderTest, aFolderGivenWithOrWithoutSlashMissingOrEmptyIsFine) {
    const auto killed = killedFile(kBuffer, 2 * kBuffer);
    writeBytes(dir.file(kName), killed);
    EXPECT_TRUE(RepairRecordings(files, fileSystem, log, "").empty());
    EXPECT_TRUE(RepairRecordings(files, fileSystem, log, dir.file("missing")).empty());
    // The path names the file itself, and only folders are searched.
    EXPECT_TRUE(RepairRecordings(files, fileSystem, log, dir.file(kName)).empty());  // a file, not a folder
    EXPECT_EQ(readBytes(dir.file(kName)), killed);
    // Once the folder is given, with a slash, the file is repaired.
    ASSERT_EQ(RepairRecordings(files, fileSystem, log, dir.path() + "/").size(), 1u);
    EXPECT_EQ(readBytes(dir.file(kName)), withSizes(killed, 2 * kBuffer));
}

// The folder's listing names regular files only, but a link, FIFO or device
// may take a recording's name between the listing and the open.
class ListingEverything final : public platform::FileSystem {
public:
    bool isDirectory(const std::string& path) const override { return real_.isDirectory(path); }
    // Names every entry, links, FIFOs and folders included, in sorted order, so the repair meets
    // what a listing of regular files would have skipped; every other call goes to the real POSIX
    // service.
    std::vector<std::string> filesInFolder(const std::string& folder) const override {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::optional<std::time_t> modificationTime(const std::string& path) const override {
        return real_.modificationTime(path);
    }
    std::string executablePath() const override { return real_.executablePath(); }
    std::string programFolder() const override { return real_.programFolder(); }
    std::optional<std::uint64_t> freeBytes(const std::string& path) const override { return real_.freeBytes(path); }
    bool removeFile(const std::string& path) override { return real_.removeFile(path); }

private:
    PosixFileSystem real_;
};

TEST(RecordingRepairSwapped, aLinkFifoOrDeviceUnderARecordingsNameIsNeitherFollowedNorOpened) {
    TempDir dir;
    TempDir elsewhere;
    const auto killed = killedFile(kBuffer, 2 * kBuffer);
    const std::string target = elsewhere.file("Recorded_12-06-26 091530.wav");
    writeBytes(target, killed);
    // Both links point at a killed WAV that lies elsewhere; the .flac one checks the FLAC path
    // refuses links too.
    ASSERT_EQ(::symlink(target.c_str(), dir.file(kName).c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), dir.file("Recorded_12-06-26 091531.flac").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("Recorded_12-06-26 091532.wav").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.file("Recorded_12-06-26 091533.flac").c_str(), 0600), 0);
    // Reading /dev/zero would never end.
    ASSERT_EQ(::symlink("/dev/zero", dir.file("Recorded_12-06-26 091534.wav").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", dir.file("Recorded_12-06-26 091535.flac").c_str()), 0);
    PosixFiles files;
    ListingEverything fileSystem;
    SimEventLog log;
    ::alarm(60);  // an open that waits fails the test instead of hanging it
    // None of the six names is opened for repair, and nothing is logged.
    EXPECT_TRUE(RepairRecordings(files, fileSystem, log, dir.path()).empty());
    ::alarm(0);
    EXPECT_TRUE(log.errors().empty());
    EXPECT_EQ(readBytes(target), killed);
    // The file itself, where it lies, is repaired.
    EXPECT_EQ(RepairRecordings(files, fileSystem, log, elsewhere.path()).size(), 1u);
}

// Over the simulated services: failures leave the file as it was.
TEST(RecordingRepairFailures, aFailedReadOrWriteLeavesTheFileAndTheNextStartRepairsIt) {
    TempDir dir;
    SimFiles files;
    SimFileSystem fileSystem("/opt/sonivell");
    SimEventLog log;
    const auto killed = killedFile(kBuffer, 2 * kBuffer);
    writeBytes(dir.file(kName), killed);

    // A failed read means no repair and no log line.
    files.failNext(SimFiles::Op::ReadFileAt);
    EXPECT_TRUE(RepairRecordings(files, fileSystem, log, dir.path()).empty());
    EXPECT_TRUE(log.errors().empty());

    // A failed write is logged as such, and the file keeps every byte.
    files.failNext(SimFiles::Op::WriteFileAt);
    EXPECT_TRUE(RepairRecordings(files, fileSystem, log, dir.path()).empty());
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find("could not be repaired"), std::string::npos) << log.errors()[0];
    EXPECT_EQ(readBytes(dir.file(kName)), killed);

    // The listing of the folder fails, and the repair returns nothing.
    fileSystem.failPath(dir.path());  // an unreadable folder
    EXPECT_TRUE(RepairRecordings(files, fileSystem, log, dir.path()).empty());

    SimFileSystem readable("/opt/sonivell");
    // From here only the successful run's calls are counted.
    files.clearCalls();
    EXPECT_EQ(RepairRecordings(files, readable, log, dir.path()).size(), 1u);
    EXPECT_EQ(readBytes(dir.file(kName)), withSizes(killed, 2 * kBuffer));
    // Both sizes in one write of the header, and every handle closed.
    const auto writes = files.callsOf(SimFiles::Op::WriteFileAt);
    ASSERT_EQ(writes.size(), 1u);
    // RIFF size and data size go out together in one 46-byte write of the whole header at offset
    // 0.
    EXPECT_EQ(writes[0].offset, 0);
    EXPECT_EQ(writes[0].count, 46u);
    EXPECT_EQ(files.openFiles(), 0u);
}

// The real thing: a recorder writing through EncoderWAV is killed with
// SIGKILL; the repair at the next start makes every whole frame on disk
// count, and a file of another layout beside it stays as it was.
TEST(RecordingRepairKilledRun, aRecorderKilledMidFileIsRepairedForSox) {
    if (!haveProgram("soxi")) GTEST_SKIP() << "no soxi";
    TempDir dir;
    const std::string path = dir.file(kName);
    // Another program's file with our name and a LIST chunk, and a
    // killed-looking file under another name.
    auto foreign = killedFile(19 * kBuffer, 25 * kBuffer);
    std::memcpy(foreign.data() + 38, "LIST", 4);
    writeBytes(dir.file("Recorded_12-06-26 091530 (2).wav"), foreign);
    const auto notOurs = killedFile(kBuffer, 3 * kBuffer);
    writeBytes(dir.file("take.wav"), notOurs);

    // The lambda runs in a forked child; after ready() it waits in pause() until the SIGKILL the
    // assertions below expect.
    const KilledChild killed = RunThenKill([&](const std::function<void()>& ready) {
        PosixFiles childFiles;
        SoxrConversionStreams childStreams;
        SimFormatChooser childChooser;
        EncoderWAV recorder(childFiles, childStreams, childChooser);
        if (recorder.EncoderInit(44100, 2, path) != EncoderStatus::Success) ::_exit(2);
        for (std::uint32_t i = 0;; ++i) {
            // Buffer i is pattern(kBuffer, i), so each one can be found on disk afterwards.
            const auto audio = pattern(kBuffer, i);
            std::int32_t used = 0;
            if (recorder.Encode(audio.data(), kBuffer, used) != EncoderStatus::Success) ::_exit(3);
            // Killed between two header updates: 1.5 s after the one at 2 s.
            if (i == 30) {
                ready();
                ::pause();
            }
        }
    });
    ASSERT_TRUE(killed.forked);
    ASSERT_TRUE(killed.signalled) << "the recorder never got going";
    ASSERT_TRUE(killed.killedBySigkill()) << "status " << killed.status;

    const auto before = readBytes(path);
    // All 31 buffers, 0 to 30, reached the file before the kill.
    ASSERT_EQ(before.size(), 46u + 31 * kBuffer);
    const auto stale = parseWave(before);
    ASSERT_TRUE(stale);
    // The last header update came before the last buffer, so sox sees too few frames.
    ASSERT_LT(stale->dataSize, 31 * kBuffer) << "the header is not behind: nothing to show";
    // 31 * 10240 / 4 = 79360 stereo 16-bit frames.
    const std::uint32_t frames = 31 * kBuffer / 4;
    EXPECT_NE(commandOutput("soxi -s '" + path + "' 2>/dev/null"), std::to_string(frames) + "\n");

    PosixFiles files;
    PosixFileSystem fileSystem;
    SimEventLog log;
    const auto repaired = RepairRecordings(files, fileSystem, log, dir.path());
    ASSERT_EQ(repaired.size(), 1u);
    EXPECT_EQ(repaired[0].path, path);
    ASSERT_EQ(log.errors().size(), 1u);

    EXPECT_EQ(commandOutput("soxi -s '" + path + "'"), std::to_string(frames) + "\n");
    EXPECT_EQ(commandOutput("soxi -c '" + path + "'"), "2\n");
    EXPECT_EQ(commandOutput("soxi -r '" + path + "'"), "44100\n");
    // Only the two sizes changed; the audio is every buffer written.
    const auto after = readBytes(path);
    // Only the sizes change, now counting all 31 buffers.
    EXPECT_EQ(after, withSizes(before, 31 * kBuffer));
    for (std::uint32_t i = 0; i < 31; ++i) {
        const auto expected = pattern(kBuffer, i);
        // Buffer i starts at 46 + i * kBuffer.
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), after.begin() + 46 + i * kBuffer)) << "buffer " << i;
    }
    EXPECT_EQ(readBytes(dir.file("Recorded_12-06-26 091530 (2).wav")), foreign);
    EXPECT_EQ(readBytes(dir.file("take.wav")), notOurs);
}

}  // namespace
