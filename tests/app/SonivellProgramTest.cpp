// The built program on the real platform: a PulseAudio null sink plays known
// sound, ALSA captures its monitor, and the recordings are read back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/FlacTools.h"
#include "support/SampleDifference.h"
#include "support/Shell.h"
#include "support/SoundServer.h"
#include "support/TestWav.h"
#include "support/WavReader.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sonivell::testing::readWav;
using sonivell::testing::WavContents;

namespace {

constexpr std::size_t kBufferFrames = 2560;  // one capture buffer
constexpr std::size_t kRate = 44100;
constexpr int kSlider = 6300;                 // threshold T = 6300 / 63 = 100
constexpr int kThreshold = 100;
constexpr std::size_t kTailSlack = 8 * kBufferFrames;  // 0.46 s

bool run(const std::string& command) { return sonivell::test::runCommand(command); }
using sonivell::test::restartSoundServer;
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The program, started with its own configuration folder.
class Program {
public:
    // fileSizeLimit: the largest file the program may write (0: no limit), a
    // disk that fills up without needing one.
    // arguments: "--headless" runs it without a display (no DISPLAY, no
    // Qt platform in its environment).
    Program(const fs::path& binary, const fs::path& configHome, rlim_t fileSizeLimit = 0,
            std::vector<std::string> arguments = {}) {
        const bool headless = !arguments.empty() && arguments[0] == "--headless";
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.rfind("XDG_CONFIG_HOME=", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
            if (headless && (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0)) continue;
            env.push_back(entry);
        }
        env.push_back("XDG_CONFIG_HOME=" + configHome.string());
        if (!headless) env.push_back("QT_QPA_PLATFORM=offscreen");
        // A sanitizer build reports the libraries' own leftovers at exit.
        if (!std::getenv("LSAN_OPTIONS")) {
            env.push_back(std::string("LSAN_OPTIONS=suppressions=") + SONIVELL_SOURCE + "/tests/lsan.supp:print_suppressions=0");
        }
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string path = binary.string();
        std::vector<char*> argvList{path.data()};
        for (std::string& a : arguments) argvList.push_back(a.data());
        argvList.push_back(nullptr);
        char** argv = argvList.data();
        if (fileSizeLimit == 0) {
            if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid_ = -1;
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the program
            ::execve(path.c_str(), argv, envp.data());
            ::_exit(127);
        }
    }
    ~Program() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    [[nodiscard]] bool started() const { return pid_ > 0; }
    // SIGTERM (or another signal); true when the program ended cleanly within the time.
    bool terminate(std::chrono::milliseconds within, int signalNumber = SIGTERM) {
        ::kill(pid_, signalNumber);
        const auto deadline = std::chrono::steady_clock::now() + within;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // Waits for the program to end by itself; its exit status, or -1 when it
    // did not end within the time (or ended by a signal).
    int waitExit(std::chrono::milliseconds within) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

// Polls until the condition holds or the time is up; whether it holds.
bool waitFor(std::chrono::milliseconds limit, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The recording streams the sound server has open.
int captureStreams() {
    FILE* list = ::popen("pactl list short source-outputs 2>/dev/null | wc -l", "r");
    if (list == nullptr) return -1;
    int count = -1;
    if (std::fscanf(list, "%d", &count) != 1) count = -1;
    ::pclose(list);
    return count;
}

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> folderListing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Waits until the program records from the sound server.
bool waitForCapture(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (run("test -n \"$(pactl list short source-outputs 2>/dev/null)\"")) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

struct SonivellProgramTest : ::testing::Test {
    fs::path dir;
    fs::path out;
    fs::path config;
    fs::path binary;

    void SetUp() override {
        // Also: a client that finds no server (the program) starts none of its own.
        SONIVELL_NEED_SOUND_SERVER();
        char name[] = "/tmp/sonivell-e2e.XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
        out = dir / "out";
        config = dir / "config";
        fs::create_directories(out);
        fs::create_directories(config / "Tarnwheel");
        // Monitoring was on when the program last ended: it resumes at start.
        std::ofstream(config / "Tarnwheel" / "Sonivell.conf")
            << "Text1=" << out.string() << "/\nSound Level=" << kSlider << "\nStartStopState=On\n";
        binary = SONIVELL_PROGRAM;
        ASSERT_TRUE(fs::exists(binary));
        ASSERT_TRUE(run("pactl set-sink-volume vsink 100% && pactl set-source-volume vsink.monitor 100%"));
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Speech as the program will hear it: 44100 Hz, stereo, 16 bits.
    fs::path speech(const std::string& name, const std::string& text) {
        const fs::path raw = dir / (name + "-raw.wav");
        const fs::path wav = dir / (name + ".wav");
        EXPECT_TRUE(run("espeak-ng -w " + quoted(raw) + " '" + text + "'"));
        EXPECT_TRUE(run("sox " + quoted(raw) + " -r 44100 -c 2 -b 16 -e signed-integer " + quoted(wav)));
        return wav;
    }
    fs::path silence(double seconds) {
        const fs::path wav = dir / ("silence-" + std::to_string(seconds) + ".wav");
        EXPECT_TRUE(run("sox -n -r 44100 -c 2 -b 16 -e signed-integer " + quoted(wav) + " trim 0 " +
                        std::to_string(seconds)));
        return wav;
    }
    // Silence, speech, a pause under five seconds, speech, seven seconds of
    // silence, speech, six seconds of silence: two recordings' worth.
    fs::path threeSentences() {
        const fs::path stream = dir / "stream.wav";
        const bool made = run("sox " + quoted(silence(1.0)) + " " +
                              quoted(speech("a", "The quick brown fox jumps over the lazy dog.")) + " " +
                              quoted(silence(2.0)) + " " +
                              quoted(speech("b", "Sonivell records whenever it hears a voice.")) + " " +
                              quoted(silence(7.0)) + " " + quoted(speech("c", "And this is the third sentence.")) +
                              " " + quoted(silence(6.0)) + " " + quoted(stream));
        EXPECT_TRUE(made);
        return made ? stream : fs::path();
    }
    // The samples of a sound file, whatever its header.
    std::vector<std::int16_t> rawSamples(const fs::path& wav) {
        const fs::path raw = dir / (wav.stem().string() + ".raw");
        if (!run("sox " + quoted(wav) + " -t raw -e signed-integer -b 16 -L " + quoted(raw))) return {};
        std::ifstream in(raw, std::ios::binary);
        std::vector<std::int16_t> samples(fs::file_size(raw) / 2);
        in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
        return samples;
    }
    // The bytes on disk of the largest recording.
    std::uintmax_t recordedBytes() const {
        std::uintmax_t bytes = 0;
        std::error_code error;
        for (const auto& f : recordings()) bytes = std::max(bytes, fs::file_size(f, error));
        return bytes;
    }
    std::vector<fs::path> recordings() const {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(out)) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }
};

// Where a recording's frames stand in the played stream; -1 when they are
// not one contiguous piece of it.
std::int64_t findIn(const std::vector<std::int16_t>& played, const std::vector<std::int16_t>& recorded) {
    const auto loud = std::find_if(recorded.begin(), recorded.end(), [](std::int16_t s) { return s != 0; });
    if (loud == recorded.end() || recorded.size() > played.size()) return -1;
    const std::size_t at = static_cast<std::size_t>(loud - recorded.begin()) & ~std::size_t{1};
    for (std::size_t k = 0; k + recorded.size() <= played.size(); k += 2) {
        if (played[k + at] != recorded[at] || played[k + at + 1] != recorded[at + 1]) continue;
        if (std::equal(recorded.begin(), recorded.end(), played.begin() + static_cast<std::ptrdiff_t>(k))) {
            return static_cast<std::int64_t>(k / 2);
        }
    }
    return -1;
}

// For a failure of findIn: where the recording fits the played stream
// longest from its first loud frame, and how it differs there (a piece the
// server replaced in place, or everything from a lost or doubled frame on).
std::string whereItDiffers(const std::vector<std::int16_t>& played, const std::vector<std::int16_t>& recorded) {
    const auto loud = std::find_if(recorded.begin(), recorded.end(), [](std::int16_t s) { return s != 0; });
    if (loud == recorded.end()) return " (the recording is silent)";
    const std::size_t at = static_cast<std::size_t>(loud - recorded.begin()) & ~std::size_t{1};
    std::size_t best = 0;
    std::size_t bestRun = 0;  // samples alike from the first loud one on
    for (std::size_t k = 0; k + recorded.size() <= played.size(); k += 2) {
        std::size_t run = 0;
        while (at + run < recorded.size() && played[k + at + run] == recorded[at + run]) ++run;
        if (run > bestRun) {
            bestRun = run;
            best = k;
        }
    }
    if (bestRun < 2) return " (its first sound is nowhere in the played stream)";
    const sonivell::test::SampleDifference d = sonivell::test::CompareSamples(played.data() + best, recorded.data(),
                                                                            recorded.size());
    return " (best fit at frame " + std::to_string(best / 2) + " of the played stream; there frames " +
           std::to_string(d.first / 2) + " to " + std::to_string(d.last / 2) + " of its " +
           std::to_string(recorded.size() / 2) + " differ: " + std::to_string(d.count) + " samples, " +
           std::to_string(d.zeros) + " of them zero)";
}

// The frames where the stream's level reaches the threshold, as [first, last] runs
// that are separated by at least `gap` frames of silence.
std::vector<std::pair<std::size_t, std::size_t>> soundRuns(const std::vector<std::int16_t>& samples, std::size_t gap) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t f = 0; f < samples.size() / 2; ++f) {
        if (std::abs(samples[2 * f]) < kThreshold && std::abs(samples[2 * f + 1]) < kThreshold) continue;
        if (!runs.empty() && f - runs.back().second < gap) {
            runs.back().second = f;
        } else {
            runs.emplace_back(f, f);
        }
    }
    return runs;
}

TEST_F(SonivellProgramTest, recordsEachPassageOfSoundIntoItsOwnFileAndEndsCleanlyOnSigterm) {
    const fs::path stream = threeSentences();
    ASSERT_FALSE(stream.empty());
    const std::vector<std::int16_t> played = rawSamples(stream);
    ASSERT_FALSE(played.empty());
    const auto passages = soundRuns(played, 5 * kRate);
    ASSERT_EQ(passages.size(), 2u);  // the short pause does not part the first two sentences

    Program program(binary, config);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitForCapture(10s)) << "the program did not resume monitoring";
    ASSERT_TRUE(run("paplay " + quoted(stream)));
    ASSERT_TRUE(program.terminate(10s));

    const auto files = recordings();
    ASSERT_EQ(files.size(), 2u);
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].string());
        EXPECT_TRUE(run("soxi " + quoted(files[i]) + " >/dev/null"));
        const WavContents file = readWav(files[i].string());
        ASSERT_TRUE(file.headerValid);
        EXPECT_EQ(file.channels, 2);
        EXPECT_EQ(file.sampleRate, 44100u);
        // Exactly what was played, from the buffer that reached the
        // threshold: the onset is in the file.
        const std::int64_t start = findIn(played, file.samples);
        ASSERT_GE(start, 0) << "the recording is not a piece of the played sound"
            << whereItDiffers(played, file.samples);
        const auto [first, last] = passages[i];
        EXPECT_LE(static_cast<std::size_t>(start), first);
        EXPECT_LT(first, static_cast<std::size_t>(start) + 2 * kBufferFrames);
        // As long as its sound plus the five-second tail: the tail counts from
        // the first buffer without sound, which follows the buffer (on the
        // recording's grid) where the sound ended.
        const std::size_t end = static_cast<std::size_t>(start) + file.samples.size() / 2;
        const std::size_t soundEnd =
            static_cast<std::size_t>(start) + ((last - static_cast<std::size_t>(start)) / kBufferFrames + 1) * kBufferFrames;
        // The tail is counted in captured frames: the last buffer that ends
        // within five seconds of the first silent one's end.
        const std::size_t expectedEnd = soundEnd + kBufferFrames + 5 * kRate / kBufferFrames * kBufferFrames;
        EXPECT_EQ(end, expectedEnd);
    }
    // The close request stored that monitoring is off.
    std::ifstream settings(config / "Tarnwheel" / "Sonivell.conf");
    const std::string text((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("StartStopState=Off\n"), std::string::npos);
}

// A second of pre-roll, in WAV and in FLAC: the file holds, bit for bit,
// the played samples from a second before its triggering buffer to the end
// of its tail.
TEST_F(SonivellProgramTest, aRecordingBeginsTheStoredPreRollBeforeItsSoundInEitherFormatBitForBit) {
    struct Case {
        const char* format;
        const char* extension;
    };
    const fs::path stream = dir / "stream.wav";
    ASSERT_TRUE(run("sox " + quoted(silence(2.5)) + " " + quoted(speech("p", "Every word of this is kept.")) + " " +
                    quoted(silence(6.5)) + " " + quoted(stream)));
    const std::vector<std::int16_t> played = rawSamples(stream);
    const auto passages = soundRuns(played, 5 * kRate);
    ASSERT_EQ(passages.size(), 1u);
    for (const Case& c : {Case{"WAV", ".wav"}, Case{"FLAC", ".flac"}}) {
        SCOPED_TRACE(c.format);
        if (std::string(c.format) == "FLAC") SONIVELL_NEED_FLAC_TOOLS();
        for (const auto& file : recordings()) fs::remove(file);
        std::ofstream(config / "Tarnwheel" / "Sonivell.conf") << "Text1=" << out.string() << "/\nSound Level="
                                                              << kSlider << "\nStartStopState=On\nPre-roll=1\nFormat="
                                                              << c.format << "\n";
        Program program(binary, config);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(waitForCapture(10s));
        ASSERT_TRUE(run("paplay " + quoted(stream)));
        ASSERT_TRUE(program.terminate(10s));

        const auto files = recordings();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].extension(), c.extension);
        std::vector<std::int16_t> samples;
        if (std::string(c.format) == "FLAC") {
            EXPECT_TRUE(sonivell::test::flacTest(files[0].string()).passed);
            const auto decoded = sonivell::test::flacDecode(files[0].string());
            ASSERT_TRUE(decoded.has_value());
            samples.resize(decoded->size() / 2);
            std::memcpy(samples.data(), decoded->data(), samples.size() * 2);
        } else {
            const WavContents file = readWav(files[0].string());
            ASSERT_TRUE(file.headerValid);
            samples = file.samples;
        }
        const std::int64_t start = findIn(played, samples);
        ASSERT_GE(start, 0) << "the recording is not a piece of the played sound" << whereItDiffers(played, samples);
        // The triggering buffer (the one holding the first loud frame)
        // begins a second into the file.
        const std::size_t first = passages[0].first;
        EXPECT_LE(static_cast<std::size_t>(start) + kRate, first);
        EXPECT_LT(first, static_cast<std::size_t>(start) + kRate + 2 * kBufferFrames);
        // And the file runs on to the tail after the sound.
        EXPECT_GE(static_cast<std::size_t>(start) + samples.size() / 2 + kTailSlack, passages[0].second + 5 * kRate);
    }
}

TEST_F(SonivellProgramTest, aFullDiskStopsMonitoringWithAValidFileAndSigtermEndsItWhileTheMessageIsOpen) {
    constexpr rlim_t kLimit = 46 + 40 * 10240;  // the "disk" takes 40 buffers
    const fs::path voice = speech("voice", "The disk fills up while this sentence is being recorded, "
                                           "and the program has to stop recording cleanly.");
    Program program(binary, config, kLimit);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitForCapture(10s));
    ASSERT_TRUE(run("paplay " + quoted(voice)));
    // Monitoring has stopped: the capture stream is gone, the message box
    // ("Write error (no disk space left?)!") waits for a click that never comes.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (run("test -n \"$(pactl list short source-outputs 2>/dev/null)\"") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_FALSE(run("test -n \"$(pactl list short source-outputs 2>/dev/null)\""));
    ASSERT_TRUE(program.terminate(10s)) << "SIGTERM did not end the program while its message was open";
    const auto files = recordings();
    ASSERT_EQ(files.size(), 1u);
    const WavContents file = readWav(files[0].string());
    EXPECT_TRUE(file.headerValid);
    // The disk took 40 buffers and the file holds them all, its header
    // counting every one.
    EXPECT_EQ(file.dataSize, 40u * 10240);
    EXPECT_EQ(file.fileLength, 46 + file.dataSize);
    EXPECT_TRUE(run("soxi " + quoted(files[0]) + " >/dev/null"));
}

TEST_F(SonivellProgramTest, aSoundServerThatGoesAwayMidRecordingLeavesACompleteFileAndAResponsiveProgram) {
    const fs::path voice = speech("long", "Recording goes on while the sound server is stopped in the middle of "
                                          "this rather long sentence, which keeps on talking for a while.");
    Program program(binary, config);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitForCapture(10s));
    ASSERT_TRUE(run("paplay " + quoted(voice) + " >/dev/null 2>&1 &"));
    // The server goes once a second of the voice is in the file.
    ASSERT_TRUE(waitFor(15s, [&] { return recordedBytes() >= 46 + 176400; }));
    ASSERT_TRUE(sonivell::test::killSoundServer());
    // The program runs on without its server for a while before it is asked to end.
    std::this_thread::sleep_for(1500ms);
    const auto signalled = std::chrono::steady_clock::now();
    const bool ended = program.terminate(10s);
    // The stop does not wait for a device that is gone.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 3s);
    EXPECT_TRUE(restartSoundServer());
    ASSERT_TRUE(ended) << "the program did not end on SIGTERM";
    const auto files = recordings();
    ASSERT_EQ(files.size(), 1u);
    const WavContents file = readWav(files[0].string());
    EXPECT_TRUE(file.headerValid);
    EXPECT_GE(file.samples.size(), 2 * kRate);  // at least the second before the server went
    EXPECT_TRUE(run("soxi " + quoted(files[0]) + " >/dev/null"));
}

TEST_F(SonivellProgramTest, aSecondStartWhileOneRunsEndsAtOnceWithStatusZeroAndChangesNoSetting) {
    Program first(binary, config);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(waitForCapture(10s)) << "the first program did not resume monitoring";
    const fs::path settingsFile = config / "Tarnwheel" / "Sonivell.conf";
    // The first program stores "On" once capture runs: the picture taken
    // before is one without a settings write in progress (its temporary file).
    const auto writing = [](const std::vector<std::string>& names) {
        return std::any_of(names.begin(), names.end(),
                           [](const std::string& n) { return n.find("/.Sonivell.conf.") != std::string::npos; });
    };
    std::string settingsBefore;
    std::vector<std::string> listingBefore;
    ASSERT_TRUE(waitFor(5s, [&] {
        settingsBefore = fileBytes(settingsFile);
        listingBefore = folderListing(config);
        return !writing(listingBefore) && settingsBefore.find("StartStopState=On\n") != std::string::npos;
    }));
    ASSERT_NE(settingsBefore.find("StartStopState=On\n"), std::string::npos);

    const auto started = std::chrono::steady_clock::now();
    Program second(binary, config);
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.waitExit(10s), 0);
    const auto took = std::chrono::steady_clock::now() - started;
    std::printf("the second start ended after %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    // At once: as long as a start of the program takes on a loaded machine,
    // well short of a program that waits for anything.
    EXPECT_LT(took, 4s);

    // Nothing changed: not the settings, not the configuration folder, and
    // the first program records on alone.
    EXPECT_EQ(fileBytes(settingsFile), settingsBefore);
    EXPECT_EQ(folderListing(config), listingBefore);
    EXPECT_EQ(captureStreams(), 1);
    EXPECT_TRUE(recordings().empty());
    ASSERT_TRUE(first.terminate(10s));
    EXPECT_NE(fileBytes(settingsFile).find("StartStopState=Off\n"), std::string::npos);
}

// A hand-edited settings file with lines the program cannot read: an
// unattended recorder still resumes monitoring with every setting that is
// well formed, and the user's file is kept for them.
TEST_F(SonivellProgramTest, aSettingsFileWithLinesThatCannotBeReadStillResumesMonitoring) {
    const fs::path settingsFile = config / "Tarnwheel" / "Sonivell.conf";
    const std::string edited = "[Sonivell]\nText1=" + out.string() + "/\nDevice=USB Mic\\\nSound Level=" +
                               std::to_string(kSlider) + "\nStartStopState=On\nPre-roll of a newer build=2\n";
    std::ofstream(settingsFile) << edited;
    Program program(binary, config);
    ASSERT_TRUE(program.started());
    EXPECT_TRUE(waitForCapture(10s)) << "monitoring did not resume";
    ASSERT_TRUE(program.terminate(10s));
    const std::string after = fileBytes(settingsFile);
    for (const std::string& line : {"Text1=" + out.string() + "/\n", "Sound Level=" + std::to_string(kSlider) + "\n",
                                   std::string("StartStopState=Off\n"), std::string("Pre-roll of a newer build=2\n")}) {
        EXPECT_NE(after.find(line), std::string::npos) << line << " missing from\n" << after;
    }
    EXPECT_EQ(after.find("[Sonivell]"), std::string::npos) << after;
    EXPECT_EQ(fileBytes(settingsFile.string() + ".bad"), edited);
}

TEST_F(SonivellProgramTest, aSignalWhileRecordingCompletesTheOpenFileAndStoresOff) {
    const fs::path voice = speech("open", "This sentence is still being recorded when the program is asked to end, "
                                          "and the file must be complete all the same.");
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        for (const auto& file : recordings()) fs::remove(file);
        std::ofstream(config / "Tarnwheel" / "Sonivell.conf")
            << "Text1=" << out.string() << "/\nSound Level=" << kSlider << "\nStartStopState=On\n";
        Program program(binary, config);
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(waitForCapture(10s));
        ASSERT_TRUE(run("timeout 2 paplay " + quoted(voice) + "; true"));  // two seconds of it
        // Captured sound arrives a little after it was played; the file stays
        // open for five seconds of silence.
        ASSERT_TRUE(waitFor(5s, [&] { return recordedBytes() >= 46 + 176400; })) << "no second of sound on disk";
        ASSERT_EQ(recordings().size(), 1u);
        ASSERT_TRUE(program.terminate(10s, signalNumber));
        const auto files = recordings();
        ASSERT_EQ(files.size(), 1u);
        const WavContents file = readWav(files[0].string());
        EXPECT_TRUE(file.headerValid);
        EXPECT_EQ(file.dataSize + 46, file.fileLength);  // the header counts every byte written
        EXPECT_GT(file.samples.size(), kRate);           // a second and more of sound
        EXPECT_TRUE(run("soxi " + quoted(files[0]) + " >/dev/null"));
        EXPECT_NE(fileBytes(config / "Tarnwheel" / "Sonivell.conf").find("StartStopState=Off\n"), std::string::npos);
    }
}

// Without a window: no display in its environment, monitoring from the
// start whatever the window stored, the file completed on SIGTERM.
TEST_F(SonivellProgramTest, headlessRecordsAPlayedPhraseWithoutADisplayAndSigtermCompletesTheFile) {
    const fs::path settingsFile = config / "Tarnwheel" / "Sonivell.conf";
    std::ofstream(settingsFile) << "Text1=" << out.string() << "/\nSound Level=" << kSlider << "\nStartStopState=Off\n";
    // A second of silence before and after: the sound server may lose the
    // very start of a stream, and PipeWire 0.3 the last piece of one that
    // ends while nothing else plays.
    const fs::path voice = dir / "headless-stream.wav";
    ASSERT_TRUE(run("sox " + quoted(silence(1.0)) + " " +
                    quoted(speech("headless", "Nobody sees a window, and the recorder still hears this.")) + " " +
                    quoted(silence(1.0)) + " " + quoted(voice)));
    const std::vector<std::int16_t> played = rawSamples(voice);
    Program program(binary, config, 0, {"--headless"});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitForCapture(10s)) << "headless did not start monitoring";
    ASSERT_TRUE(run("paplay " + quoted(voice)));
    ASSERT_TRUE(waitFor(5s, [&] { return recordedBytes() >= 46 + 176400; }));
    ASSERT_TRUE(program.terminate(10s)) << "SIGTERM did not end it with status 0";
    const auto files = recordings();
    ASSERT_EQ(files.size(), 1u);
    const WavContents file = readWav(files[0].string());
    EXPECT_TRUE(file.headerValid);
    EXPECT_EQ(file.dataSize + 46, file.fileLength);
    // The whole phrase is in it.
    std::vector<std::int16_t> padded(played);
    padded.insert(padded.begin(), 4 * kBufferFrames, 0);
    padded.insert(padded.end(), 20 * kRate, 0);
    const std::int64_t at = findIn(padded, file.samples);
    ASSERT_GE(at, 0) << "the recording is not the played phrase" << whereItDiffers(padded, file.samples);
    const auto runs = soundRuns(padded, 5 * kRate);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_LE(static_cast<std::size_t>(at), runs[0].first);
    EXPECT_GT(static_cast<std::size_t>(at) + file.samples.size() / 2, runs[0].second);
    // The window's choice not to resume monitoring is left as it was.
    EXPECT_NE(fileBytes(settingsFile).find("StartStopState=Off\n"), std::string::npos);
}

TEST_F(SonivellProgramTest, aSecondHeadlessOrWindowStartWhileHeadlessRunsEndsAtOnceWithStatusZero) {
    Program first(binary, config, 0, {"--headless"});
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(waitForCapture(10s));
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "a window start" : "a second --headless");
        const auto started = std::chrono::steady_clock::now();
        Program second(binary, config, 0, window ? std::vector<std::string>{} : std::vector<std::string>{"--headless"});
        ASSERT_TRUE(second.started());
        EXPECT_EQ(second.waitExit(10s), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
        EXPECT_EQ(captureStreams(), 1);
    }
    ASSERT_TRUE(first.terminate(10s));
}

// The strongest check of --split: the sound the first test plays, heard live
// and split offline, gives the same recordings frame for frame. The live
// side's capture buffers fall where they fall in the played stream, so the
// split's input is the played stream moved onto the live buffers' grid by
// leading silence (which the live side captured too).
TEST_F(SonivellProgramTest, liveAndSplitGiveTheSameRecordingsOfTheSameSoundFrameForFrame) {
    const fs::path stream = threeSentences();
    ASSERT_FALSE(stream.empty());
    const std::vector<std::int16_t> played = rawSamples(stream);
    ASSERT_FALSE(played.empty());

    Program program(binary, config, 0, {"--headless"});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitForCapture(10s));
    ASSERT_TRUE(run("paplay " + quoted(stream)));
    ASSERT_TRUE(program.terminate(10s));
    const auto live = recordings();
    ASSERT_EQ(live.size(), 2u);
    const WavContents firstHeard = readWav(live[0].string());
    const std::int64_t firstStart = findIn(played, firstHeard.samples);
    ASSERT_GE(firstStart, 0) << whereItDiffers(played, firstHeard.samples);

    const std::size_t lead = (kBufferFrames - static_cast<std::size_t>(firstStart) % kBufferFrames) % kBufferFrames;
    std::vector<std::int16_t> input(2 * lead, 0);
    input.insert(input.end(), played.begin(), played.end());
    const fs::path aligned = dir / "aligned.wav";
    ASSERT_TRUE(sonivell::test::writeStereoWav16(aligned.string(), input));
    const fs::path offline = dir / "offline";
    fs::create_directories(offline);
    const auto split = sonivell::test::runCaptured("XDG_CONFIG_HOME=" + quoted(config) + " " + quoted(binary) +
                                                   " --split " + quoted(aligned) + " --out " + quoted(offline) +
                                                   " --quiet");
    ASSERT_TRUE(split.started && WIFEXITED(split.status) && WEXITSTATUS(split.status) == 0);
    std::vector<fs::path> cut;
    for (const auto& e : fs::directory_iterator(offline)) cut.push_back(e.path());
    std::sort(cut.begin(), cut.end());

    ASSERT_EQ(live.size(), cut.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
        SCOPED_TRACE(live[i].string() + " / " + cut[i].string());
        const WavContents heard = readWav(live[i].string());
        const WavContents offlineCut = readWav(cut[i].string());
        ASSERT_TRUE(heard.headerValid && offlineCut.headerValid);
        const std::int64_t liveStart = findIn(played, heard.samples);
        const std::int64_t splitStart = findIn(played, offlineCut.samples);
        ASSERT_GE(liveStart, 0) << whereItDiffers(played, heard.samples);
        EXPECT_EQ(liveStart, splitStart);
        EXPECT_EQ(heard.samples.size(), offlineCut.samples.size());
        EXPECT_TRUE(heard.samples == offlineCut.samples);
    }
}

// --headless with the stored limits: two-second silences end recordings,
// clicks shorter than the stored minimum sound of a second are deleted, and
// an unusable stored longest file falls back to none (one file).
TEST_F(SonivellProgramTest, headlessTakesTheStoredLimitsAndKeepsOnlyThePhraseAmongClicks) {
    std::ofstream(config / "Tarnwheel" / "Sonivell.conf")
        << "Text1=" << out.string() << "/\nSound Level=" << kSlider
        << "\nStartStopState=Off\nSilence Timeout=2\nMinimum Sound=1\nMaximum Length=-3\n";
    const fs::path click = dir / "click.wav";
    ASSERT_TRUE(run("sox -n -r 44100 -c 2 -b 16 -e signed-integer " + quoted(click) + " synth 0.05 sine 1000 vol 0.5"));
    const fs::path stream = dir / "clicks-and-phrase.wav";
    ASSERT_TRUE(run("sox " + quoted(silence(1.0)) + " " + quoted(click) + " " + quoted(silence(3.0)) + " " +
                    quoted(click) + " " + quoted(silence(3.0)) + " " +
                    quoted(speech("phrase", "Only this phrase is long enough to be kept.")) + " " +
                    quoted(silence(3.0)) + " " + quoted(stream)));
    const std::vector<std::int16_t> played = rawSamples(stream);
    Program program(binary, config, 0, {"--headless"});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitForCapture(10s));
    ASSERT_TRUE(run("paplay " + quoted(stream)));
    std::this_thread::sleep_for(4s);  // the phrase's two seconds of silence, held back
    ASSERT_TRUE(program.terminate(10s));
    const auto files = recordings();
    ASSERT_EQ(files.size(), 1u);
    const WavContents file = readWav(files[0].string());
    ASSERT_TRUE(file.headerValid);
    std::vector<std::int16_t> padded(played);
    padded.insert(padded.begin(), 4 * kBufferFrames, 0);
    padded.insert(padded.end(), 20 * kRate, 0);
    const std::int64_t at = findIn(padded, file.samples);
    ASSERT_GE(at, 0) << "the recording is not a piece of the played stream" << whereItDiffers(padded, file.samples);
    // It begins after the second click, with the phrase.
    const auto runs = soundRuns(padded, 2 * kRate);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_GT(static_cast<std::size_t>(at), runs[1].second);
    EXPECT_LE(static_cast<std::size_t>(at), runs[2].first);
}

// The window (not --headless) takes the stored limits at start-up: with a
// minimum sound of a second, clicks among phrases leave no files, each
// phrase its own.
TEST_F(SonivellProgramTest, theWindowTakesTheStoredMinimumSoundAndKeepsOnlyThePhrasesAmongClicks) {
    std::ofstream(config / "Tarnwheel" / "Sonivell.conf")
        << "Text1=" << out.string() << "/\nSound Level=" << kSlider
        << "\nStartStopState=On\nSilence Timeout=2\nMinimum Sound=1\n";
    const fs::path click = dir / "click.wav";
    ASSERT_TRUE(run("sox -n -r 44100 -c 2 -b 16 -e signed-integer " + quoted(click) + " synth 0.05 sine 1000 vol 0.5"));
    const fs::path stream = dir / "clicks-and-phrases.wav";
    ASSERT_TRUE(run("sox " + quoted(silence(1.0)) + " " + quoted(click) + " " + quoted(silence(3.0)) + " " +
                    quoted(speech("first", "The first phrase is long enough.")) + " " + quoted(silence(3.0)) + " " +
                    quoted(click) + " " + quoted(silence(3.0)) + " " +
                    quoted(speech("second", "And so is the second one.")) + " " + quoted(silence(3.0)) + " " +
                    quoted(stream)));
    const std::vector<std::int16_t> played = rawSamples(stream);
    Program program(binary, config);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitForCapture(10s));
    ASSERT_TRUE(run("paplay " + quoted(stream)));
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(program.terminate(10s));
    const auto files = recordings();
    ASSERT_EQ(files.size(), 2u);
    std::vector<std::int16_t> padded(played);
    padded.insert(padded.begin(), 4 * kBufferFrames, 0);
    padded.insert(padded.end(), 20 * kRate, 0);
    const auto runs = soundRuns(padded, 2 * kRate);
    ASSERT_EQ(runs.size(), 4u);  // click, phrase, click, phrase
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].string());
        EXPECT_TRUE(run("soxi " + quoted(files[i]) + " >/dev/null"));
        const WavContents file = readWav(files[i].string());
        ASSERT_TRUE(file.headerValid);
        const std::int64_t at = findIn(padded, file.samples);
        ASSERT_GE(at, 0) << "the recording is not a piece of the played stream" << whereItDiffers(padded, file.samples);
        // It begins after the click before its phrase, with the phrase.
        EXPECT_GT(static_cast<std::size_t>(at), runs[2 * i].second);
        EXPECT_LE(static_cast<std::size_t>(at), runs[2 * i + 1].first);
    }
}

// Keep Free on a 3 MB disk (a tmpfs mounted for the test, which needs
// root): a minute of bursts, each its own recording, fills the disk several
// times over; the oldest recordings are deleted to keep 1 MB free, recording
// never stops, and every file left is a valid WAV holding one burst.
TEST_F(SonivellProgramTest, keepFreeOnASmallDiskKeepsRecordingThroughAMinuteOfBurstsDeletingTheOldest) {
    const bool required = std::getenv("SONIVELL_REQUIRE_AUDIO") != nullptr;
    if (::geteuid() != 0) {
        if (required) FAIL() << "mounting the 3 MB tmpfs needs root";
        GTEST_SKIP() << "mounting the 3 MB tmpfs needs root";
    }
    if (!run("mount -t tmpfs -o size=3m sonivell-keepfree " + quoted(out))) {
        if (required) FAIL() << "could not mount a tmpfs";
        GTEST_SKIP() << "could not mount a tmpfs";
    }
    struct Unmount {
        fs::path at;
        ~Unmount() { (void)run("umount " + quoted(at)); }
    } unmount{out};
    std::ofstream(config / "Tarnwheel" / "Sonivell.conf")
        << "Text1=" << out.string() << "/\nSound Level=" << kSlider
        << "\nStartStopState=Off\nSilence Timeout=1\nKeep Free=0.001\n";
    // Twelve bursts of 2 s, each at its own pitch so that a file shows
    // which one it holds, 3 s apart: about 540 kB a recording, 6.5 MB in all.
    constexpr int kBursts = 12;
    std::string parts;
    for (int i = 0; i < kBursts; ++i) {
        const fs::path burst = dir / ("burst-" + std::to_string(i) + ".wav");
        ASSERT_TRUE(run("sox -n -r 44100 -c 2 -b 16 -e signed-integer " + quoted(burst) + " synth 2 sine " +
                        std::to_string(300 + 40 * i) + " vol 0.5"));
        parts += quoted(burst) + " " + quoted(silence(3.0)) + " ";
    }
    const fs::path stream = dir / "bursts.wav";
    ASSERT_TRUE(run("sox " + quoted(silence(1.0)) + " " + parts + quoted(stream)));
    const std::vector<std::int16_t> played = rawSamples(stream);
    std::vector<std::int16_t> padded(played);
    padded.insert(padded.begin(), 4 * kBufferFrames, 0);
    padded.insert(padded.end(), 20 * kRate, 0);
    const auto runs = soundRuns(padded, 2 * kRate);
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(kBursts));

    Program program(binary, config, 0, {"--headless"});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitForCapture(10s));
    ASSERT_TRUE(run("paplay " + quoted(stream)));
    std::this_thread::sleep_for(3s);  // the last burst's second of silence, held back
    ASSERT_TRUE(program.terminate(10s));

    const auto files = recordings();
    // Deleted: the disk holds about four.
    ASSERT_GE(files.size(), 2u);
    EXPECT_LT(files.size(), static_cast<std::size_t>(kBursts) / 2);
    std::vector<std::size_t> bursts;
    for (const auto& f : files) {
        SCOPED_TRACE(f.string());
        EXPECT_TRUE(run("soxi " + quoted(f) + " >/dev/null"));
        const WavContents file = readWav(f.string());
        // Both sizes in the header agree with the file's length.
        ASSERT_TRUE(file.headerValid);
        const std::int64_t at = findIn(padded, file.samples);
        ASSERT_GE(at, 0) << "the recording is not a piece of the played stream" << whereItDiffers(padded, file.samples);
        for (std::size_t b = 0; b < runs.size(); ++b) {
            if (static_cast<std::size_t>(at) <= runs[b].first && runs[b].first < static_cast<std::size_t>(at) + 2 * kBufferFrames) {
                bursts.push_back(b);
            }
        }
    }
    // The newest ones are kept, in a row, up to the very last burst:
    // recording never stopped for want of space.
    ASSERT_EQ(bursts.size(), files.size());
    EXPECT_EQ(bursts.back(), static_cast<std::size_t>(kBursts) - 1);
    for (std::size_t i = 1; i < bursts.size(); ++i) EXPECT_EQ(bursts[i], bursts[i - 1] + 1);
}

// A stop from the tray's side while a phrase plays (SIGTERM, the window
// minimised, so the device hands buffers back in groups): the file holds the
// played samples bit for bit up to the moment of the signal, less at most a
// buffer.
TEST_F(SonivellProgramTest, aSigtermMidPhraseWithTheWindowHiddenKeepsEverythingPlayedUntilThen) {
    std::ofstream(config / "Tarnwheel" / "Sonivell.conf", std::ios::app) << "Minimized=On\n";
    const fs::path phrase = dir / "phrase.wav";
    ASSERT_TRUE(run("sox " + quoted(silence(0.3)) + " " +
                    quoted(speech("long", "Sonivell keeps every word that was spoken before it was told to stop, "
                                          "even while its window is hidden.")) +
                    " " + quoted(phrase)));
    const std::vector<std::int16_t> played = rawSamples(phrase);
    ASSERT_GT(played.size() / 2, 4 * kRate);

    // What the sink has played, as another client of its monitor receives
    // it: the reference for "until the signal". (The wall clock since the
    // player's stream appeared would count the player's and the server's
    // start-up too, which a loaded machine stretches.)
    const fs::path observed = dir / "observed.raw";
    posix_spawn_file_actions_t toFile;
    posix_spawn_file_actions_init(&toFile);
    posix_spawn_file_actions_addopen(&toFile, 1, observed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t observer = -1;
    std::string parec = "/usr/bin/parec";
    std::vector<std::string> observerArgs{parec, "--device=vsink.monitor", "--raw", "--format=s16le", "--rate=44100",
                                          "--channels=2", "--latency-msec=58"};
    std::vector<char*> observerArgv;
    for (std::string& a : observerArgs) observerArgv.push_back(a.data());
    observerArgv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&observer, parec.c_str(), &toFile, nullptr, observerArgv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&toFile);

    Program program(binary, config);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitForCapture(10s));
    // Two groups of buffers held back, and some of a third.
    std::this_thread::sleep_for(1s);
    pid_t player = -1;
    std::string path = "/usr/bin/paplay";
    std::string file = phrase.string();
    char* argv[] = {path.data(), file.data(), nullptr};
    ASSERT_EQ(posix_spawn(&player, path.c_str(), nullptr, nullptr, argv, environ), 0);
    ASSERT_TRUE(waitFor(5s, [] { return run("test -n \"$(pactl list short sink-inputs 2>/dev/null)\""); }));
    std::this_thread::sleep_for(3300ms);
    std::error_code error;
    const auto observedAtSignal = static_cast<std::int64_t>(fs::file_size(observed, error) / 4);
    ASSERT_TRUE(program.terminate(10s));
    ::kill(player, SIGTERM);
    ::waitpid(player, nullptr, 0);
    ::kill(observer, SIGTERM);
    ::waitpid(observer, nullptr, 0);

    const auto files = recordings();
    ASSERT_EQ(files.size(), 1u);
    const WavContents file0 = readWav(files[0].string());
    ASSERT_TRUE(file0.headerValid);
    const std::int64_t start = findIn(played, file0.samples);
    ASSERT_GE(start, 0) << "the recording is not a piece of the played sound" << whereItDiffers(played, file0.samples);
    const std::int64_t end = start + static_cast<std::int64_t>(file0.samples.size() / 2);

    // Where the played sound lies in what the observer received: a piece
    // half a second into the recording, found there. (The monitor passes
    // on nothing of the moment the sink starts playing, to anyone: on a
    // loaded machine a few hundred milliseconds.)
    std::vector<std::int16_t> heard(fs::file_size(observed, error) / 2);
    std::ifstream(observed, std::ios::binary)
        .read(reinterpret_cast<char*>(heard.data()), static_cast<std::streamsize>(heard.size() * 2));
    const std::size_t probe = (static_cast<std::size_t>(start) + kRate / 2) * 2;
    ASSERT_LT(probe + 512, played.size());
    const std::vector<std::int16_t> piece(played.begin() + static_cast<std::ptrdiff_t>(probe),
                                          played.begin() + static_cast<std::ptrdiff_t>(probe + 512));
    const std::int64_t pieceHeard = findIn(heard, piece);
    ASSERT_GE(pieceHeard, 0) << "the observer did not hear the recorded sound (" << heard.size() / 2 << " frames)"
        << whereItDiffers(heard, piece);
    const std::int64_t playedFrames = observedAtSignal - (pieceHeard - static_cast<std::int64_t>(probe / 2));
    ASSERT_GT(playedFrames, 2 * kRate) << "the observer heard too little of the phrase by the signal";
    // The observer takes the sound in pieces of a buffer (asking for less
    // would make PipeWire run the whole graph in smaller pieces than the
    // program does), the program in its device's periods: 100 ms of slack
    // for that beside a buffer, far less than the held-back buffers a lost
    // hand-back would cost.
    const auto pieces = static_cast<std::int64_t>(kRate / 10);
    EXPECT_GE(end, playedFrames - static_cast<std::int64_t>(kBufferFrames) - pieces)
        << "the file ends " << (playedFrames - end) * 1000 / static_cast<std::int64_t>(kRate)
        << " ms before what the sink had played at the signal";
}

}  // namespace

namespace {

// Answered before any display, window, setting or instance lock: it works
// where no desktop runs, and beside a running instance.
TEST(SonivellVersion, versionPrintsTheVersionAndExitsWithoutADisplay) {
    const fs::path config = fs::temp_directory_path() / ("sonivell-version-" + std::to_string(::getpid()));
    fs::create_directories(config);
    const auto result = sonivell::test::runCaptured("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME=" +
                                                    quoted(config) + " " + quoted(SONIVELL_PROGRAM) + " --version");
    EXPECT_TRUE(result.started && WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0) << result.status;
    EXPECT_EQ(result.output, std::string("sonivell ") + SONIVELL_VERSION + "\n");
    EXPECT_TRUE(fs::is_empty(config)) << "it touched the settings";
    fs::remove_all(config);
}

}  // namespace
