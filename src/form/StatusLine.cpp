/*
 * Builds the window's status line and the tray tip from one StatusFacts snapshot. activity gives
 * the state phrase. StatusLineText adds the clock for states with an open file, then the recording
 * count, any dropped short files and the free space as recording time, joined by middle dots.
 * TrayTipText keeps only the title, the phrase and the count.
 */
#include "form/StatusLine.h"

#include <algorithm>
#include <cstdio>

namespace sonivell {

namespace {

constexpr std::string_view kDot = " \u00B7 ";
constexpr std::string_view kDash = " \u2014 ";

std::string fileName(const std::string& path) {
    // Only '/' splits, so a path with backslashes comes back whole.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What monitoring is doing, without the clock.
std::string activity(const StatusFacts& facts) {
    using enum MonitoringState;
    switch (facts.state) {
        case Idle: return "Stopped";
        case Listening: return "Listening";
        case Recording: return "Recording " + fileName(facts.recordingFile);
        case Trailing: {
            char seconds[32];
            // %g drops trailing zeros: 5 prints as "5" and 2.5 as "2.5".
            std::snprintf(seconds, sizeof seconds, "%g", facts.silenceTimeout);
            return "Finishing (" + std::string(seconds) + " s of silence)";
        }
        case StoppedRecording:
        case StoppedTrailing: return "Stopped, " + fileName(facts.recordingFile) + " still open";
    }
    // Reached only for a value outside the listed enumerators; the phrase is then empty.
    return {};
}

std::string count(int recordings) {
    return std::to_string(recordings) + (recordings == 1 ? " recording" : " recordings");
}

}  // namespace

std::string ElapsedText(std::chrono::seconds elapsed) {
    // A negative duration shows as 00:00. 3725 s reaches the hour branch as "1:02:05"; 725 s gives
    // "12:05".
    const long long total = std::max<long long>(0, elapsed.count());
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%02lld:%02lld", total / 60, total % 60);
    }
    return text;
}

std::string FreeTimeText(std::uint64_t freeBytes) {
    // For example, 1,587,600,000 bytes / 176400 = 9000 s = 2.5 h, which prints "2.5 h". Under an
    // hour the minutes are truncated, so 50 s prints "0 min".
    const double seconds = static_cast<double>(freeBytes) / static_cast<double>(kRecordingBytesPerSecond);
    const double hours = seconds / 3600.0;
    char text[32];
    if (hours >= 10.0) {
        std::snprintf(text, sizeof text, "%.0f h", hours);
    } else if (hours >= 1.0) {
        std::snprintf(text, sizeof text, "%.1f h", hours);
    } else {
        std::snprintf(text, sizeof text, "%d min", static_cast<int>(seconds / 60.0));
    }
    return text;
}

std::string StatusLineText(const StatusFacts& facts) {
    std::string line = activity(facts);
    if (hasOpenFile(facts.state)) line += std::string(kDash) + ElapsedText(facts.elapsed);
    line += std::string(kDot) + count(facts.recordings);
    if (facts.shortDropped > 0) {
        line += std::string(kDot) + std::to_string(facts.shortDropped) +
                (facts.shortDropped == 1 ? " short one dropped" : " short ones dropped");
    }
    // An empty freeBytes means unknown, so the part is left out instead of showing zero.
    if (facts.freeBytes) line += std::string(kDot) + FreeTimeText(*facts.freeBytes) + " free";
    return line;
}

std::string TrayTipText(std::string_view title, const StatusFacts& facts) {
    return std::string(title) + std::string(kDash) + activity(facts) + std::string(kDot) + count(facts.recordings);
}

}  // namespace sonivell
