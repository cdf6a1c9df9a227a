/*
 * Keeps the latest finished recordings, newest first and at most kCount of them. It also builds a
 * menu entry with the file name and the length.
 */
#include "form/RecentRecordings.h"

#include <algorithm>
#include <cstdio>

namespace sonivell {

namespace {
constexpr std::uint64_t kFramesPerSecond = 44100;
}

void RecentRecordings::finished(const std::string& path, std::uint64_t frames) {
    (void)deleted(path);
    entries_.push_front({path, frames});
    // Each push adds one entry, so one pop restores the limit.
    if (entries_.size() > kCount) entries_.pop_back();
}

bool RecentRecordings::deleted(const std::string& path) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.path == path; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}

std::string RecentRecordings::MenuText(const Entry& entry) {
    const auto slash = entry.path.rfind('/');
    // A path without '/' is used whole.
    const std::string name = slash == std::string::npos ? entry.path : entry.path.substr(slash + 1);
    // Whole seconds, rounded: a 0.6 s file reads 0:01, not 0:00.
    const std::uint64_t seconds = (entry.frames + kFramesPerSecond / 2) / kFramesPerSecond;
    char length[32];
    // For example, 3725 s reads "1:02:05" and 125 s reads "2:05".
    if (seconds >= 3600) {
        std::snprintf(length, sizeof length, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
    } else {
        std::snprintf(length, sizeof length, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
    }
    return name + " \u2014 " + length;
}

}  // namespace sonivell
