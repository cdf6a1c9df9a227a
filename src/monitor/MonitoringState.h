#pragma once

namespace sonivell {

// Where monitoring stands. Monitoring = capture runs and the level is
// watched; recording = an output file is open; trailing = a file is open and
// the five seconds of silence that close it are counting. Stopping monitoring
// leaves an open file (and its countdown) alone: starting again goes on with
// the same file.
enum class MonitoringState {
    Idle,              // not monitoring, no file
    Listening,         // monitoring, no file
    Recording,         // monitoring, a file open
    Trailing,          // monitoring, a file open, the countdown running
    StoppedRecording,  // not monitoring, a file still open
    StoppedTrailing,   // not monitoring, a file open, the countdown running
};

[[nodiscard]] constexpr bool isMonitoring(MonitoringState s) noexcept {
    return s == MonitoringState::Listening || s == MonitoringState::Recording || s == MonitoringState::Trailing;
}
[[nodiscard]] constexpr bool hasOpenFile(MonitoringState s) noexcept {
    return s != MonitoringState::Idle && s != MonitoringState::Listening;
}
[[nodiscard]] constexpr bool isTrailing(MonitoringState s) noexcept {
    return s == MonitoringState::Trailing || s == MonitoringState::StoppedTrailing;
}

}  // namespace sonivell
