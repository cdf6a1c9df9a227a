#include "monitor/OutputPath.h"

#include <cstdio>

namespace sonivell {

std::string RecordingTimeStamp(const std::tm& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%02d %02d%02d%02d", (t.tm_mon + 1) % 100, t.tm_mday % 100,
                  t.tm_year % 100, t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
    return text;
}

std::string RecordingPath(const std::string& folder, const std::tm& localTime, const std::string& extension) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + "Recorded_" + RecordingTimeStamp(localTime) + "." + extension;
}

}  // namespace sonivell
