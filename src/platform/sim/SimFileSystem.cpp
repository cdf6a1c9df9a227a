#include "platform/sim/SimFileSystem.h"

#include <sys/stat.h>

namespace sonivell::platform::sim {

bool SimFileSystem::isDirectory(const std::string& path) const {
    struct stat st {};
    return !path.empty() && !failing_.count(path) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::time_t> SimFileSystem::modificationTime(const std::string& path) const {
    struct stat st {};
    if (path.empty() || failing_.count(path) || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return st.st_mtime;
}

}  // namespace sonivell::platform::sim
