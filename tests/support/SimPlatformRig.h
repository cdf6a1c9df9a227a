/*
 * SoundScript is a fixed, repeatable sound source for the simulated input device, and frames()
 * rebuilds the same samples so a recording can be checked sample by sample. SimPlatformRig owns
 * every simulated platform piece, with the event loop feeding the message windows and the wave-in
 * device. A test calls play to install a script's generator, then run to move simulated time
 * forward, then recordings and messages to see the results. The output folder is made in the
 * constructor and removed with its contents in the destructor.
 */
#pragma once


#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "capture/CaptureServices.h"
#include "common/AppTitle.h"
#include "support/MemorySettingsStore.h"
#include "support/TempFolder.h"
#include "platform/sim/SimConversionStreams.h"
#include "platform/sim/SimEventLog.h"
#include "platform/sim/SimEventLoop.h"
#include "platform/sim/SimFileSystem.h"
#include "platform/sim/SimFiles.h"
#include "platform/sim/SimFolderDialog.h"
#include "platform/sim/SimFormatChooser.h"
#include "platform/sim/SimMessageBoxes.h"
#include "platform/sim/SimMessageWindows.h"
#include "platform/sim/SimUserFolders.h"
#include "platform/sim/SimWaveIn.h"

namespace sonivell::testing {

// What the scripted input device plays: loud between the given times
// (seconds from the device's start), near silence (peak 1) elsewhere. Every
// frame's samples differ, so a lost, doubled or shifted buffer shows.
struct SoundScript {
    // Half-open spans [start, end) in seconds; they may overlap, since isLoud only asks whether
    // any span holds the time.
    std::vector<std::pair<double, double>> loud;

    static constexpr std::uint32_t kRate = 44100;
    static constexpr std::uint64_t kFramesPerBuffer = 2560;  // 10240 bytes of 16-bit stereo

    [[nodiscard]] bool isLoud(std::uint64_t frame) const {
        // Frame 66150 at 44100 Hz gives t = 1.5 s.
        const double t = static_cast<double>(frame) / kRate;
        return std::any_of(loud.begin(), loud.end(), [t](const auto& span) { return t >= span.first && t < span.second; });
    }
    [[nodiscard]] std::int16_t sample(std::uint64_t frame, std::size_t channel) const {
        // Each (frame, channel) pair gets its own index, frame*2+channel+1, which starts at 1 so
        // the first sample does not hash to 0; the product is taken in 64 bits and its low 32 bits
        // are kept.
        const auto hash = static_cast<std::uint32_t>((frame * 2 + channel + 1) * 2654435761u);
        // Quiet samples are bit 31 minus bit 30 of the hash, so they are -1, 0 or 1 and the peak
        // stays at 1.
        if (!isLoud(frame)) return static_cast<std::int16_t>(static_cast<int>(hash >> 31) - static_cast<int>(hash >> 30 & 1u));
        // Loud magnitudes run from 3000 to 6999, and bit 0 chooses the sign; (hash >> 8) % 4000 =
        // 1500 gives +4500 or -4500.
        const int magnitude = 3000 + static_cast<int>((hash >> 8) % 4000);
        return static_cast<std::int16_t>(hash & 1 ? magnitude : -magnitude);
    }
    [[nodiscard]] platform::sim::SimWaveIn::Generator generator() const {
        // The lambda holds its own copy of the script, so the generator does not depend on this
        // SoundScript staying alive.
        return [script = *this](std::uint64_t first, std::uint16_t channels, std::span<std::int16_t> out) {
            // out is interleaved from frame first on; with 2 channels, index 5 is frame first + 2,
            // channel 1.
            for (std::size_t i = 0; i < out.size(); ++i) out[i] = script.sample(first + i / channels, i % channels);
        };
    }
    // The samples of frames [first, first + count).
    [[nodiscard]] std::vector<std::int16_t> frames(std::uint64_t first, std::uint64_t count) const {
        std::vector<std::int16_t> out;
        // frames() always gives stereo, two samples per frame in left, right order, matching a
        // 2-channel generator.
        out.reserve(count * 2);
        for (std::uint64_t f = first; f < first + count; ++f) {
            out.push_back(sample(f, 0));
            out.push_back(sample(f, 1));
        }
        return out;
    }
};

// The simulated platform in one piece, with a fresh output folder.
struct SimPlatformRig {
    // The loop is declared before windows and waveIn, which take it in their constructors; members
    // are built in declaration order, so this order must stay.
    platform::sim::SimEventLoop loop;
    platform::sim::SimMessageWindows windows{loop};
    platform::sim::SimWaveIn waveIn{loop, windows};
    platform::sim::SimMessageBoxes boxes;
    platform::sim::SimEventLog log;
    platform::sim::SimFileSystem fileSystem{"/opt/sonivell"};
    platform::sim::SimFiles files;
    platform::sim::SimConversionStreams streams;
    platform::sim::SimFormatChooser formatChooser;
    platform::sim::SimFolderDialog folderDialog;
    platform::sim::SimUserFolders specialFolders;
    MemorySettingsStore settings;
    AppTitle appTitle;
    std::filesystem::path folder;  // output folder, removed at the end

    SimPlatformRig() {
        // From here on the folder exists for the recordings that recordings and clearRecordings
        // read.
        folder = test::MakeTempFolder("sonivell-rec.");
    }
    ~SimPlatformRig() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when the folder is already
        // gone or cannot be removed.
        std::filesystem::remove_all(folder, ec);
    }
    SimPlatformRig(const SimPlatformRig&) = delete;
    SimPlatformRig& operator=(const SimPlatformRig&) = delete;

    [[nodiscard]] CaptureServices capture() { return CaptureServices{waveIn, windows, loop, boxes, log}; }
    void play(const SoundScript& script) { waveIn.setGenerator(script.generator()); }
    // Simulated time passes only when a test advances the loop by span here.
    void run(std::chrono::microseconds span) { loop.advance(span); }

    // The recordings in the output folder, by name.
    [[nodiscard]] std::vector<std::string> recordings(const std::string& extension = ".wav") const {
        std::vector<std::string> names;
        std::error_code ec;
        // With the error_code overload a missing folder gives an empty list instead of an
        // exception.
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
            if (e.path().extension() == extension) names.push_back(e.path().filename().string());
        }
        // Sorted so tests can compare against a fixed list whatever order the directory gives.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Removes the recordings, for the next case of a table.
    void clearRecordings() const {
        // Both kinds are removed so that a FLAC case leaves nothing for a WAV case to count, and
        // the other way round.
        for (const char* extension : {".wav", ".flac"}) {
            for (const auto& name : recordings(extension)) std::filesystem::remove(folder / name);
        }
    }
    [[nodiscard]] std::vector<std::string> messages() const {

        // The text of each message box shown so far, in the order boxes.shown() lists them.
        std::vector<std::string> texts;
        for (const auto& shown : boxes.shown()) texts.push_back(shown.text);
        return texts;
    }
};

}  // namespace sonivell::testing
