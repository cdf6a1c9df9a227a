// `sonivell --split` as a user runs it: generated recordings split by the
// built program, every file read back and found in the input where the
// program says it begins.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/EncoderTestSupport.h"
#include "support/Shell.h"
#include "support/TestWav.h"
#include "support/WavReader.h"

namespace fs = std::filesystem;
using sonivell::testing::readWav;

namespace {

// The rate of every generated input; offsets in frames are turned into milliseconds and names with
// it, and the converted output in the rate test is expected at this same value.
constexpr std::uint64_t kRate = 44100;
// 2560 stereo frames of 16 bits are 10240 bytes. Every recording must start on a multiple of this.
constexpr std::uint64_t kBuffer = 2560;  // frames per capture buffer
// Loud samples from sound() reach 3000 to 6999 in magnitude and quiet ones at most 1, so this
// level lies between the two.
constexpr int kLevel = 6300;             // peak threshold 100

// Single quotes keep paths with spaces as one word in the shell command that split() builds.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Loud between the spans (seconds), a peak of 1 elsewhere; every frame differs.
std::vector<std::int16_t> sound(double seconds, const std::vector<std::pair<double, double>>& loud) {
    // Truncates toward zero: 9.0 s gives 396900 frames.
    const auto frames = static_cast<std::uint64_t>(seconds * kRate);
    // Interleaved stereo: frame f holds samples 2f (left) and 2f+1 (right).
    std::vector<std::int16_t> samples(frames * 2);
    for (std::uint64_t f = 0; f < frames; ++f) {
        // A frame is loud when any span holds its time, each span half-open [from, to); an empty
        // list leaves the whole input quiet.
        const double t = static_cast<double>(f) / kRate;
        bool on = false;
        for (const auto& [from, to] : loud) on = on || (t >= from && t < to);
        for (int c = 0; c < 2; ++c) {
            // The index is offset by one so sample 0 is not hashed to 0; the product is cut to 32
            // bits.
            const auto hash = static_cast<std::uint32_t>((f * 2 + c + 1) * 2654435761u);
            // Loud: the low bit picks the sign and bits 8 and up pick a magnitude of 3000 to 6999.
            // Quiet: bit 31 minus bit 30 gives -1, 0 or 1, e.g. bits 1 and 0 give 1.
            samples[f * 2 + c] = on ? static_cast<std::int16_t>((hash & 1 ? 1 : -1) * (3000 + (hash >> 8) % 4000))
                                    : static_cast<std::int16_t>(static_cast<int>(hash >> 31) - static_cast<int>(hash >> 30 & 1u));
        }
    }
    return samples;
}

// All bits set, a value no frame offset in these inputs reaches.
constexpr std::uint64_t kNotFound = ~std::uint64_t{0};

// The frame within 50 of `near` from which the input holds the recording.
std::uint64_t findNear(const std::vector<std::int16_t>& input, const std::vector<std::int16_t>& recording, std::uint64_t near) {
    // 50 frames either side (about 1.1 ms) covers the rounding of a millisecond start back to
    // frames; e.g. 1000 ms gives near 44100 and a search of 44050 to 44150. The lower end stops at
    // 0 instead of wrapping.
    for (std::uint64_t at = near > 50 ? near - 50 : 0; at <= near + 50; ++at) {
        // Offsets only grow from here, so once the recording would run past the input's end no
        // later offset can fit either.
        if ((at * 2) + recording.size() > input.size()) break;
        // Offsets are in frames, the vectors in samples, hence the factor 2.
        if (std::equal(recording.begin(), recording.end(), input.begin() + static_cast<long>(at * 2))) return at;
    }
    return kNotFound;
}

// One file line of the program's output, with start and length in milliseconds.
struct Listed {
    std::string name;
    std::uint64_t startMs = 0;
    std::uint64_t lengthMs = 0;
};

// Groups first to first+3 are hours, minutes, seconds and milliseconds; e.g. 0:00:01.250 gives
// ((0*60+0)*60+1)*1000+250 = 1250.
std::uint64_t millis(const std::smatch& m, int first) {
    return ((std::stoull(m[first]) * 60 + std::stoull(m[first + 1])) * 60 + std::stoull(m[first + 2])) * 1000 +
           std::stoull(m[first + 3]);
}

std::vector<Listed> listed(const std::string& output) {
    // Name, tab, start, tab, length; groups 2 to 5 are the start and 6 to 9 the length.
    static const std::regex line(R"((.+)\tat (\d+):(\d\d):(\d\d)\.(\d{3})\tlength (\d+):(\d\d):(\d\d)\.(\d{3}))");
    std::vector<Listed> files;
    std::istringstream in(output);
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        // Lines that do not match, such as warnings merged in from standard error, are skipped, so
        // only listed files are counted.
        if (std::regex_match(text, m, line)) files.push_back({m[1], millis(m, 2), millis(m, 6)});
    }
    return files;
}

struct SplitProgramTest : ::testing::Test {
    sonivell::test::TempDir temp;
    // Initialised from temp, which is declared before it and so constructed first.
    fs::path dir = temp.path();
    fs::path out, config;

    void SetUp() override {
        out = dir / "out";
        config = dir / "config";
        fs::create_directories(out);
        fs::create_directories(config / "Tarnwheel");
        // The output folder gets a trailing slash. split() points XDG_CONFIG_HOME at config so the
        // program reads this file instead of the user's.
        std::ofstream(config / "Tarnwheel" / "Sonivell.conf") << "Text1=" << out.string() << "/\nSound Level=" << kLevel << "\n";
    }

    // The program without a display; standard error into the output when asked.
    sonivell::test::CommandResult split(const std::string& arguments, bool withErrors = false) {
        // With the display variables unset the program must work without a GUI; standard input
        // from /dev/null leaves it nothing to wait on. Without withErrors only standard output
        // reaches listed().
        return sonivell::test::runCaptured("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME=" +
                                           quoted(config) + " " + quoted(SONIVELL_PROGRAM) + " " + arguments +
                                           (withErrors ? " 2>&1" : " 2>/dev/null") + " </dev/null");
    }
    static int exitStatus(const sonivell::test::CommandResult& r) {
        // -1 when the command never started or ended by a signal, so it matches neither the 0 nor
        // the 2 the tests expect.
        return r.started && WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1;
    }
    // The whole file as bytes, so any rewrite of it shows, even one with the same values.
    std::string settingsBytes() const {
        std::ifstream in(config / "Tarnwheel" / "Sonivell.conf", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// Each case: the input, how many recordings it gives, and what is known of them.
TEST_F(SplitProgramTest, cutsWhereTheLiveProgramWouldAndEveryFileIsThePieceOfTheInputItClaims) {
    struct Case {
        const char* what;
        double seconds;
        std::vector<std::pair<double, double>> loud;
        std::size_t files;
    };
    // By the expected counts, a 2.5 s gap between sounds falls inside the default countdown and a
    // 6.5 s gap does not. "only sound" has a span past the input's end, so every frame is loud.
    const std::vector<Case> cases = {
        {"an event at the first sample", 9.0, {{0.0, 0.3}}, 1},
        {"an event at the last sample", 10.0, {{10.0 - 1.0 / kRate, 10.0}}, 1},
        {"an event during another's countdown", 14.0, {{1.0, 1.5}, {4.0, 4.5}}, 1},
        {"two events further apart than the countdown", 20.0, {{1.0, 1.5}, {8.0, 8.5}}, 2},
        {"no event", 7.0, {}, 0},
        {"only sound", 7.0, {{0.0, 8.0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty output folder so only its own files are counted.
        for (const auto& e : fs::directory_iterator(out)) fs::remove(e.path());
        const std::vector<std::int16_t> input = sound(c.seconds, c.loud);
        const fs::path wav = dir / "in.wav";
        ASSERT_TRUE(sonivell::test::writeStereoWav16(wav.string(), input));
        const std::string before = settingsBytes();

        // A fixed start makes the file names predictable.
        const auto result = split("--split " + quoted(wav) + " --start '2026-01-02 03:04:05'");
        ASSERT_EQ(exitStatus(result), 0) << result.output;
        const std::vector<Listed> files = listed(result.output);
        ASSERT_EQ(files.size(), c.files) << result.output;
        // Exactly the listed files are on disk, nothing unlisted.
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), static_cast<long>(c.files));
        EXPECT_EQ(settingsBytes(), before) << "a split changed a stored setting";

        // Each file must begin at or after the previous one's end: in order and not overlapping.
        std::uint64_t previousEnd = 0;
        for (const Listed& file : files) {
            SCOPED_TRACE(file.name);
            const auto wavFile = readWav((out / file.name).string());
            ASSERT_TRUE(wavFile.headerValid);
            const std::uint64_t frames = wavFile.samples.size() / 2;
            // The listed length is within a millisecond of the frames actually written.
            EXPECT_NEAR(static_cast<double>(file.lengthMs), frames * 1000.0 / kRate, 1.0);
            // Where it says it begins, to the millisecond (every frame of the
            // input differs, so one offset matches at most).
            const std::uint64_t start = findNear(input, wavFile.samples, file.startMs * kRate / 1000);
            ASSERT_NE(start, kNotFound) << "not the input's frames from " << file.startMs << " ms";
            EXPECT_EQ(start % kBuffer, 0u) << "not on the capture buffers' grid";
            EXPECT_GE(start, previousEnd);
            previousEnd = start + frames;
            // Named for the start time plus where its first frame is in the input.
            const std::uint64_t openedAt = 3 * 3600 + 4 * 60 + 5 + start / kRate;
            char expected[64];
            // The --start date 2026-01-02 appears as month-day-year, 01-02-26.
            std::snprintf(expected, sizeof expected, "Recorded_01-02-26 %02llu%02llu%02llu.wav",
                          static_cast<unsigned long long>(openedAt / 3600), static_cast<unsigned long long>(openedAt / 60 % 60),
                          static_cast<unsigned long long>(openedAt % 60));
            EXPECT_EQ(file.name, expected);
        }
        const std::uint64_t total = input.size() / 2;
        // Only in these two cases does sound last to the input's end.
        if (std::string(c.what) == std::string("an event at the last sample") || std::string(c.what) == "only sound") {
            // The input's end completes the open recording with its last frame.
            EXPECT_EQ(previousEnd, total);
        }
        if (std::string(c.what) == std::string("only sound")) {
            // Loud from the first frame, so the recording starts at the input's start.
            EXPECT_EQ(files[0].startMs, 0u);
        }
    }
}

// The silence timeout, the minimum sound and the longest file, given as
// options or stored: two clicks are dropped (told on standard error, not a
// failure), the phrase is kept in three-second files that follow each other
// frame for frame. Unusable stored values are told and the defaults used.
TEST_F(SplitProgramTest, theRecordingLimitsComeFromTheOptionsOrTheStoredSettings) {
    // Two 0.1 s clicks three seconds apart, then a three-second phrase from 10 s to 13 s.
    const std::vector<std::int16_t> input = sound(20.0, {{1.0, 1.1}, {4.0, 4.1}, {10.0, 13.0}});
    const fs::path wav = dir / "in.wav";
    ASSERT_TRUE(sonivell::test::writeStereoWav16(wav.string(), input));
    // The base settings of SetUp(); each case rewrites the file with its own lines appended.
    const std::string stored = "Text1=" + out.string() + "/\nSound Level=" + std::to_string(kLevel) + "\n";
    struct Case {
        const char* what;
        std::string options;
        std::string settings;
        std::size_t files;
        std::size_t dropped;
        bool cut;
    };
    // Maximum length 0.05 gives the three-second files checked below. The clicks are shorter than
    // the one-second minimum and so are deleted, and under a two-second timeout they are separate
    // recordings. In the override case the stored values would give other results.
    const std::vector<Case> cases = {
        {"options", "--silence-timeout 2 --minimum-sound 1 --maximum-length 0.05", "", 2, 2, true},
        {"stored", "", "Silence Timeout=2\nMinimum Sound=1\nMaximum Length=0.05\n", 2, 2, true},
        {"options over stored ones", "--silence-timeout 2 --minimum-sound 1 --maximum-length 0.05",
         "Silence Timeout=9\nMinimum Sound=30\nMaximum Length=0\n", 2, 2, true},
        {"unusable stored", "", "Silence Timeout=0\nMinimum Sound=-1\nMaximum Length=lots\n", 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(out)) fs::remove(e.path());
        std::ofstream(config / "Tarnwheel" / "Sonivell.conf") << stored << c.settings;
        // Standard error is merged so the "Deleted" and "unusable" messages can be counted;
        // listed() ignores those lines.
        const auto result = split("--split " + quoted(wav) + " --start '2026-01-02 03:04:05' " + c.options, true);
        ASSERT_EQ(exitStatus(result), 0) << result.output;
        const std::vector<Listed> files = listed(result.output);
        ASSERT_EQ(files.size(), c.files) << result.output;
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), static_cast<long>(c.files));
        std::size_t deleted = 0;
        // Each occurrence stands for one dropped recording; the search goes on one past the last
        // hit.
        for (auto at = result.output.find("Deleted "); at != std::string::npos; at = result.output.find("Deleted ", at + 1))
            ++deleted;
        EXPECT_EQ(deleted, c.dropped) << result.output;
        // With defaults no cut is expected, so only the message is checked.
        if (!c.cut) {
            EXPECT_NE(result.output.find("unusable"), std::string::npos) << result.output;
            continue;
        }
        std::uint64_t previousEnd = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(files[i].name);
            const auto recorded = readWav((out / files[i].name).string());
            ASSERT_TRUE(recorded.headerValid);
            const std::uint64_t frames = recorded.samples.size() / 2;
            const std::uint64_t start = findNear(input, recorded.samples, files[i].startMs * kRate / 1000);
            ASSERT_NE(start, kNotFound);
            if (i == 0) {
                // The buffer at or before 10 s: 441000 / 2560 = 172, and 172 * 2560 = 440320, 680
                // frames before the phrase.
                EXPECT_EQ(start, 10 * kRate / kBuffer * kBuffer);
                // The maximum length exactly: 132300 frames.
                EXPECT_EQ(frames, 3u * kRate);
            } else {
                EXPECT_EQ(start, previousEnd);  // nothing lost, nothing doubled
            }
            previousEnd = start + frames;
        }
        // The phrase and two seconds of silence after its last loud buffer.
        EXPECT_GE(previousEnd, 15u * kRate - kBuffer);
        EXPECT_LE(previousEnd, 15u * kRate + kBuffer);
    }
}

TEST_F(SplitProgramTest, anotherRateAndChannelCountGoThroughTheConversionStream) {
    const fs::path mono = dir / "mono.wav";
    const std::vector<std::int16_t> stereo = sound(8.0, {{1.0, 2.0}});
    ASSERT_TRUE(sonivell::test::writeStereoWav16((dir / "st.wav").string(), stereo));
    // Half the rate and one channel, so the program has to convert both.
    ASSERT_TRUE(sonivell::test::runCommand("sox " + quoted(dir / "st.wav") + " -r 22050 -c 1 " + quoted(mono)));
    // Output folder and level come from options here; the split still runs with the stored
    // settings from SetUp().
    const auto result = split("--split " + quoted(mono) + " --out " + quoted(out) + " --level 6300");
    ASSERT_EQ(exitStatus(result), 0) << result.output;
    const auto files = listed(result.output);
    ASSERT_EQ(files.size(), 1u) << result.output;
    const auto wav = readWav((out / files[0].name).string());
    EXPECT_TRUE(wav.headerValid);
    // Written at 44100 Hz stereo whatever the input was.
    EXPECT_EQ(wav.sampleRate, 44100u);
    EXPECT_EQ(wav.channels, 2);
    // 60 ms is about one capture buffer (2560 frames, 58 ms): the event starts at 1 s and its
    // buffer may begin up to one buffer earlier.
    EXPECT_NEAR(files[0].startMs, 1000.0, 60.0);
}

TEST_F(SplitProgramTest, aTruncatedWavIsSplitFromTheWholeFramesItHoldsWithAWarning) {
    const std::vector<std::int16_t> input = sound(8.0, {{1.0, 2.0}});
    const fs::path wav = dir / "cut.wav";
    ASSERT_TRUE(sonivell::test::writeStereoWav16(wav.string(), input));
    // Cut mid-frame, three seconds in: the header still promises eight.
    fs::resize_file(wav, 44 + 3 * kRate * 4 + 3);
    const auto result = split("--split " + quoted(wav) + " --start '2026-01-02 03:04:05'", true);
    ASSERT_EQ(exitStatus(result), 0) << result.output;
    // Reported on standard error, merged in here, yet the exit status stays 0.
    EXPECT_NE(result.output.find("cut short"), std::string::npos) << result.output;
    const auto files = listed(result.output);
    ASSERT_EQ(files.size(), 1u) << result.output;
    const auto recorded = readWav((out / files[0].name).string());
    // It ends with the last whole frame the file holds.
    const std::uint64_t start = 1 * kRate / kBuffer * kBuffer;
    // 132300 - 43520 = 88780 frames: the truncation ends the recording before its countdown can.
    ASSERT_EQ(recorded.samples.size() / 2, 3 * kRate - start);
    EXPECT_TRUE(std::equal(recorded.samples.begin(), recorded.samples.end(), input.begin() + static_cast<long>(start * 2)));
}

TEST_F(SplitProgramTest, inputAndOptionsItCannotUseEndWithStatusTwoAndAMessage) {
    const fs::path text = dir / "notes.wav";
    // A text file with a .wav name.
    std::ofstream(text) << "these are no samples\n";
    const fs::path eightBit = dir / "8bit.wav";
    const fs::path six = dir / "six.wav";
    // One second of 8-bit silence: a valid WAV whose sample size is refused.
    ASSERT_TRUE(sonivell::test::runCommand("sox -n -r 44100 -c 1 -b 8 -e unsigned-integer " + quoted(eightBit) + " trim 0 1"));
    // Six channels, which the program is expected to refuse converting.
    ASSERT_TRUE(sonivell::test::runCommand("sox -n -r 48000 -c 6 -b 16 " + quoted(six) + " trim 0 1"));
    const fs::path good = dir / "good.wav";
    ASSERT_TRUE(sonivell::test::writeStereoWav16(good.string(), sound(1.0, {})));
    // 32768 channels: a frame the format's 16-bit block align cannot count.
    const fs::path wide = dir / "wide.wav";
    {
        // The explicit lengths keep the embedded zero bytes, at which a plain C string would end.
        std::string header = std::string("RIFF\x30\0\0\0WAVEfmt \x10\0\0\0\x01\0\0\x80\x44\xAC\0\0", 28) +
                             std::string(8, '\0') + std::string("data\x04\0\0\0\1\2\3\4", 12);
        header[34] = 16;  // bits per sample
        std::ofstream(wide, std::ios::binary) << header;
    }
    const fs::path fifo = dir / "fifo.wav";
    // A named pipe: a path that exists but is not a regular file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string arguments;
        std::string says;
    };
    // Each entry: the arguments and a fragment the message must contain. Options of the split
    // alone are refused, as is --split without a file or together with --headless.
    const std::vector<Case> cases = {
        {"--split " + quoted(text), "not a WAV file"},
        {"--split " + quoted(eightBit), "16-bit"},
        {"--split " + quoted(six), "cannot be converted"},
        {"--split " + quoted(wide), "32768 channels"},
        {"--split " + quoted(fifo), "not a file that can be read"},
        {"--split " + quoted(dir / "missing.wav"), "No such file"},
        {"--split " + quoted(good) + " --out " + quoted(dir / "nowhere"), "no such folder"},
        {"--split " + quoted(good) + " --level 70000", "--level"},
        {"--split " + quoted(good) + " --pre-roll 31", "--pre-roll"},
        {"--split " + quoted(good) + " --start yesterday", "--start"},
        {"--split " + quoted(good) + " --start '2026-02-30 10:00:00'", "--start"},
        {"--split " + quoted(good) + " --format mp3", "--format"},
        {"--split " + quoted(good) + " --silence-timeout 0", "--silence-timeout"},
        {"--split " + quoted(good) + " --silence-timeout five", "--silence-timeout"},
        {"--split " + quoted(good) + " --minimum-sound -1", "--minimum-sound"},
        {"--split " + quoted(good) + " --maximum-length 1441", "--maximum-length"},
        {"--minimum-sound 1", "belongs to --split"},
        {"--no-such-option", "no-such-option"},
        {"--level 100", "belongs to --split"},
        {"--split", "--split"},
        {"--split " + quoted(good) + " --headless", "exclude"},
        {"stray", "stray"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto result = split(c.arguments, true);
        // Every refusal ends with status 2 rather than 0 or a signal.
        EXPECT_EQ(exitStatus(result), 2) << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
    }
    // No refused run left any file behind.
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(SplitProgramTest, quietPrintsNothingAndHelpNamesEveryOptionWithoutADisplay) {
    const fs::path wav = dir / "in.wav";
    ASSERT_TRUE(sonivell::test::writeStereoWav16(wav.string(), sound(7.0, {{1.0, 1.2}})));
    // With standard error merged, an empty output means neither the list nor any warning was
    // printed, though one file is still written.
    const auto quiet = split("--split " + quoted(wav) + " --quiet", true);
    EXPECT_EQ(exitStatus(quiet), 0);
    EXPECT_EQ(quiet.output, "");
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);

    // Standard error is dropped, so the options must appear on standard output.
    const auto help = split("--help");
    EXPECT_EQ(exitStatus(help), 0);
    for (const char* option : {"--split", "--headless", "--out", "--level", "--pre-roll", "--silence-timeout",
                               "--minimum-sound", "--maximum-length", "--start", "--format", "--quiet", "--version",
                               "--help"}) {
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
    }
}

}  // namespace
