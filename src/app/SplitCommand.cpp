/*
 * Runs the split command. It builds the native file system, files and conversion streams, and
 * fills the replay options from the command line, taking each one left out from the stored
 * settings. It then constructs a replay::Split, sets its start time and runs it with callbacks.
 * Each written recording gets one line on standard output, while messages and a progress bar go to
 * standard error. Unusable options or input return 2, and a run that fails or meets an input error
 * while running returns 1.
 */
#include "app/SplitCommand.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "common/SettingsStore.h"
#include "encoder/RecordingFormat.h"
#include "form/PreRollValue.h"
#include "form/SoundLevelValue.h"
#include "monitor/RecordingLimits.h"
#include "platform/EventLog.h"
#include "platform/FileSettingsStore.h"
#include "replay/Split.h"
#ifdef _WIN32
#include "platform/win32/AcmConversionStreams.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32Files.h"
#else
#include <unistd.h>

#include "platform/linux/PosixFileSystem.h"
#include "platform/linux/PosixFiles.h"
#include "platform/linux/SoxrConversionStreams.h"
#endif

namespace sonivell {

namespace {

#ifdef _WIN32
using NativeFileSystem = platform::win32::Win32FileSystem;
using NativeFiles = platform::win32::Win32Files;
using NativeConversionStreams = platform::win32::AcmConversionStreams;
// The progress bar redraws its line with a terminal's escapes: on a
// terminal only, which the Windows console is not.
bool progressShown() { return false; }
#else
using NativeFileSystem = platform::linux_::PosixFileSystem;
using NativeFiles = platform::linux_::PosixFiles;
using NativeConversionStreams = platform::linux_::SoxrConversionStreams;
// The bar is shown only when standard error is a terminal, so redirected output gets no escape
// codes.
bool progressShown() { return ::isatty(STDERR_FILENO) == 1; }
#endif

// The settings file's complaints about its own lines, on standard error.
class StderrLog final : public platform::EventLog {
public:
    void writeError(const std::string& text) override { std::fprintf(stderr, "sonivell: %s\n", text.c_str()); }
};

std::string clock(std::uint64_t frames) {
    // Frames become milliseconds rounded to nearest by adding half the rate before dividing; for
    // example, with a rate of 8000, 12 frames give (12000 + 4000) / 8000 = 2 ms, where plain
    // division gives 1.
    const std::uint64_t ms = (frames * 1000 + replay::Split::kRate / 2) / replay::Split::kRate;
    char text[32];
    // Hours are not wrapped; for example, 3,725,004 ms prints as 01:02:05.004.
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu.%03llu", static_cast<unsigned long long>(ms / 3'600'000),
                  static_cast<unsigned long long>(ms / 60'000 % 60), static_cast<unsigned long long>(ms / 1000 % 60),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

std::string baseName(const std::string& path) {
#ifdef _WIN32
    const auto slash = path.find_last_of("/\\");
#else
    const auto slash = path.rfind('/');
#endif
    // A path with no separator is returned whole, and one ending in a separator gives an empty
    // name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The progress bar on standard error, redrawn when its percentage changes.
class ProgressBar {
public:
    explicit ProgressBar(bool on) : on_(on) {}
    ~ProgressBar() { clear(); }
    void show(std::uint64_t done, std::uint64_t total) {
        // A total of 0 draws nothing, and the bar is redrawn only when the whole percentage
        // changes, however many progress calls arrive.
        if (!on_ || total == 0) return;
        const int percent = static_cast<int>(done * 100 / total);
        if (percent == shown_) return;
        shown_ = percent;
        constexpr int kWidth = 40;
        // For example, 37% fills 37 * 40 / 100 = 14 of the 40 cells.
        const int filled = percent * kWidth / 100;
        // The leading carriage return makes each draw overwrite the last; the time shown is the
        // HH:MM:SS part of clock(done).
        std::fprintf(stderr, "\r[%s%s] %3d%% %s", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(kWidth - filled), '-').c_str(), percent,
                     clock(done).substr(0, 8).c_str());
        std::fflush(stderr);
    }
    // Before a line of its own is printed.
    void clear() {
        if (!on_ || shown_ < 0) return;
        // The carriage return followed by erase-to-end-of-line blanks the bar, and resetting
        // shown_ makes the next show draw again even at the same percentage.
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        shown_ = -1;
    }

private:
    bool on_;
    int shown_ = -1;
};

// Exit status 2 marks options or input that cannot be used.
int usageError(const std::string& text) {
    std::fprintf(stderr, "sonivell: %s\n", text.c_str());
    return 2;
}

}  // namespace

int RunSplit(const CommandLine& line) {
    StderrLog log;
    // Read only: a split never writes a setting.
    const platform::FileSettingsStore settings(platform::FileSettingsStore::defaultConfigRoot(), &log);
    NativeFileSystem fileSystem;
    NativeFiles files;
    NativeConversionStreams streams;

    replay::SplitOptions options;
    options.input = line.input;
    // For each option the command line wins, and otherwise the stored setting is used; an empty
    // folder from both is refused.
    options.folder = line.out ? *line.out : GetSetting(settings, settings::kText1);
    if (options.folder.empty()) return usageError("no output folder: give one with --out");
    if (!fileSystem.isDirectory(options.folder)) return usageError(options.folder + ": no such folder");
    // Complaints about unusable stored values go to standard error through the same log.
    const auto tell = [&log](const std::string& text) { log.writeError(text); };
    options.level = line.level ? *line.level : StoredSoundLevel(settings, tell);
    options.preRollSeconds = line.preRoll ? *line.preRoll : StoredPreRoll(settings, tell);
    options.silenceTimeoutSeconds =
        line.silenceTimeout ? *line.silenceTimeout : StoredRecordingLimit(settings, kSilenceTimeoutLimit, tell);
    options.minimumSoundSeconds =
        line.minimumSound ? *line.minimumSound : StoredRecordingLimit(settings, kMinimumSoundLimit, tell);
    options.maximumLengthMinutes =
        line.maximumLength ? *line.maximumLength : StoredRecordingLimit(settings, kMaximumLengthLimit, tell);
    // Where no FLAC is written (Windows) asking for it is an error, not a WAV.
    if (line.flac && *line.flac && !kFlacWritten) return usageError("FLAC is not available here: use --format wav");
    // Without --format, the stored format text decides, and only Flac selects FLAC.
    options.flac = line.flac ? *line.flac : RecordingFormatFromText(GetSetting(settings, settings::kFormat)) == RecordingFormat::Flac;

    std::unique_ptr<replay::Split> split;
    try {
        // An InputError from construction counts as unusable input and gives status 2.
        split = std::make_unique<replay::Split>(replay::SplitServices{files, fileSystem, streams}, options);
    } catch (const replay::InputError& e) {
        return usageError(e.what());
    }
    const replay::WavInput& input = split->input();
    // A file shorter than its header says is used as far as it goes, with a warning.
    if (input.truncated()) {
        std::fprintf(stderr, "sonivell: %s is cut short: its header promises %llu frames, it holds %llu; using those\n",
                     line.input.c_str(), static_cast<unsigned long long>(input.promisedFrames()),
                     static_cast<unsigned long long>(input.frames()));
    }
    if (line.start) {
        options.start = *line.start;
    } else {
        const std::optional<std::time_t> modified = fileSystem.modificationTime(line.input);
        if (!modified) return usageError(line.input + ": cannot read its time");
        // Without --start, the recording is taken to end at the file's modification time; for
        // example, 90 s of frames modified at time t gives a start of t - 90.
        const double seconds = static_cast<double>(input.frames()) / input.format().nSamplesPerSec;
        options.start = *modified - static_cast<std::time_t>(std::llround(seconds));
    }
    split->setStart(options.start);

    // The bar is off with --quiet or when standard error is not a terminal.
    ProgressBar bar(!line.quiet && progressShown());
    replay::Split::Callbacks callbacks;
    callbacks.fileWritten = [&](const replay::SplitFile& file) {
        if (line.quiet) return;
        // The bar is cleared before each line so that the line does not print over the bar.
        bar.clear();
        std::printf("%s\tat %s\tlength %s\n", baseName(file.path).c_str(), clock(file.startFrame).c_str(),
                    clock(file.frames).c_str());
        std::fflush(stdout);
    };
    callbacks.progress = [&](std::uint64_t done, std::uint64_t total) { bar.show(done, total); };
    callbacks.message = [&](const std::string& text) {
        bar.clear();
        std::fprintf(stderr, "sonivell: %s\n", text.c_str());
    };
    bool ok = false;
    // A false result from run and an InputError while running both give status 1, after the bar is
    // cleared.
    try {
        ok = split->run(callbacks);
    } catch (const replay::InputError& e) {
        bar.clear();
        std::fprintf(stderr, "sonivell: %s\n", e.what());
        return 1;
    }
    bar.clear();
    return ok ? 0 : 1;
}

}  // namespace sonivell
