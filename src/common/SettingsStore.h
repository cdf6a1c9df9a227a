#pragma once

#include "platform/SettingsStore.h"

#include <string>
#include <string_view>

namespace sonivell {

using platform::SettingsStore;
using platform::SettingsWriteError;

// The program's one application and section, and every key it keeps there.
namespace settings {
inline constexpr std::string_view kApp = "Tarnwheel";
inline constexpr std::string_view kSection = "Sonivell";

inline constexpr std::string_view kDevice = "Device";
inline constexpr std::string_view kLine = "Line";
inline constexpr std::string_view kSoundLevel = "Sound Level";  // default 11000
inline constexpr std::string_view kText1 = "Text1";             // default: the desktop folder + "/"
inline constexpr std::string_view kStartStopState = "StartStopState";
inline constexpr std::string_view kWindowsStartup = "Windows Startup";
inline constexpr std::string_view kMinimized = "Minimized";
inline constexpr std::string_view kLastFolder = "LastFolder";
inline constexpr std::string_view kLastFolderDot = "LastFolderDot";

inline constexpr std::string_view kOn = "On";
inline constexpr std::string_view kOff = "Off";
inline constexpr int kSoundLevelDefault = 11000;

// The pre-roll (seconds, "0" to "30"; default 0) and the recording format
// ("WAV", the default, or "FLAC"; anything else reads as WAV).
inline constexpr std::string_view kPreRoll = "Pre-roll";
inline constexpr std::string_view kFormat = "Format";

// When a recording ends and what of it is kept: the silence that ends it
// (seconds, 1 to 600; default 5), the shortest sound kept (seconds, 0 to
// 60; 0 keeps all), the longest file (minutes, 0 to 1440; 0: none) and the
// free space kept in its folder (GB, 0 to 1000; 0: off). Decimal numbers.
inline constexpr std::string_view kSilenceTimeout = "Silence Timeout";
inline constexpr std::string_view kMinimumSound = "Minimum Sound";
inline constexpr std::string_view kMaximumLength = "Maximum Length";
inline constexpr std::string_view kKeepFree = "Keep Free";
}  // namespace settings

// Shorthands for the program's own section.
[[nodiscard]] inline std::string GetSetting(const SettingsStore& store, std::string_view key,
                                            std::string_view defaultValue = {}) {
    return store.read(settings::kApp, settings::kSection, key, defaultValue);
}
inline void SaveSetting(SettingsStore& store, std::string_view key, std::string_view value) {
    store.write(settings::kApp, settings::kSection, key, value);
}

}  // namespace sonivell
