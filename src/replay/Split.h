#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "replay/ReplaySource.h"
#include "replay/WavInput.h"

namespace sonivell {
namespace platform {
class ConversionStreams;
class FileSystem;
class Files;
}  // namespace platform

namespace replay {

// What a split is asked to do.
struct SplitOptions {
    std::string input;         // the WAV file to replay
    std::string folder;        // where the recordings go (must exist)
    std::int32_t level = 0;    // the threshold slider's value, 0..65535
    double preRollSeconds = 0;
    double silenceTimeoutSeconds = 5;
    double minimumSoundSeconds = 0;  // shorter recordings are deleted; 0 keeps all
    double maximumLengthMinutes = 0; // the longest file; 0: none
    std::time_t start = 0;     // the calendar time of the input's first frame
    bool flac = false;         // FLAC recordings instead of WAV
};

// The real services the recordings are written with; none is owned.
struct SplitServices {
    platform::Files& files;
    platform::FileSystem& fileSystem;
    platform::ConversionStreams& streams;
};

// One recording written: where it begins in the input and how long it is,
// in frames at 44100 Hz.
struct SplitFile {
    std::string path;
    std::uint64_t startFrame = 0;
    std::uint64_t frames = 0;
};

// Replays a recording through the monitoring controller, its capture engine
// and its encoder on the simulated clock, as if the device had heard it, and
// writes the recordings the live program would have written: the same
// cuts, the same bytes, named from the input's start time plus the moment
// each opened. The input's end ends monitoring: an open recording is
// completed with the input's last frame.
class Split {
public:
    static constexpr std::uint32_t kRate = ReplaySource::kRate;

    // Opens the input (throws InputError when it cannot be replayed).
    Split(SplitServices services, SplitOptions options);
    ~Split();
    Split(const Split&) = delete;
    Split& operator=(const Split&) = delete;

    [[nodiscard]] const WavInput& input() const { return input_; }
    // The calendar time of the input's first frame, when only the input's
    // length could tell it.
    void setStart(std::time_t start) { options_.start = start; }
    // Frames of the replay at 44100 Hz.
    [[nodiscard]] std::uint64_t frames() const { return source_.frames(); }

    struct Callbacks {
        std::function<void(const SplitFile&)> fileWritten;
        // Frames replayed so far of frames(); about once a second of audio.
        std::function<void(std::uint64_t done, std::uint64_t total)> progress;
        // What the program would have shown in a message box or logged.
        std::function<void(const std::string&)> message;
    };
    // Runs the replay to the input's end; false when a message (a failure
    // to create or write a recording) came.
    bool run(const Callbacks& callbacks);

private:
    SplitServices services_;
    SplitOptions options_;
    WavInput input_;
    ReplaySource source_;
};

}  // namespace replay
}  // namespace sonivell
