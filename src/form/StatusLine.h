#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "monitor/MonitoringState.h"

namespace sonivell {

// What the window says it is doing, in one line under the controls, and
// the tray's tip in the same words.
struct StatusFacts {
    MonitoringState state = MonitoringState::Idle;
    std::string recordingFile;  // path; empty when none is open
    std::chrono::seconds elapsed{0};  // of the open recording
    int recordings = 0;  // opened since monitoring started
    std::optional<std::uint64_t> freeBytes;  // in the output folder; none when unknown
    int shortDropped = 0;  // recordings deleted for being shorter than the minimum sound
    double silenceTimeout = 5;  // seconds of silence that end a recording
};

// A second of the recordings as they are written (16-bit stereo, 44.1 kHz).
inline constexpr std::uint64_t kRecordingBytesPerSecond = 176400;
inline constexpr std::string_view kNoInputNotice = "No sound from the input: check the device, line and volume.";

// "Listening · 2 recordings · 41 h free",
// "Listening · 5 recordings · 3 short ones dropped · 41 h free",
// "Recording Recorded_12-13-26 101500.wav — 00:12 · 1 recording · 41 h free".
[[nodiscard]] std::string StatusLineText(const StatusFacts& facts);
// The same without the running clock and the free space, which the tip is
// not refreshed for: "Sonivell — Recording Recorded_12-13-26 101500.wav · 1 recording".
[[nodiscard]] std::string TrayTipText(std::string_view title, const StatusFacts& facts);
// "41 h", "4.5 h", "35 min": the free space as time of recording.
[[nodiscard]] std::string FreeTimeText(std::uint64_t freeBytes);
// "00:12", "59:59", "1:00:00".
[[nodiscard]] std::string ElapsedText(std::chrono::seconds elapsed);

}  // namespace sonivell
