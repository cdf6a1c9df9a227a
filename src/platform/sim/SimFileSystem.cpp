/*
 * Answers from the real file system, but first refuses any path a test marked failing, and takes
 * free space from a test-set table instead of the disk. Deleting a file credits its length to its
 * parent folder's entry in that table.
 */
#include "platform/sim/SimFileSystem.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace sonivell::platform::sim {

bool SimFileSystem::isDirectory(const std::string& path) const {
    struct stat st {};
    return !path.empty() && !failing_.count(path) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> SimFileSystem::filesInFolder(const std::string& folder) const {
    std::vector<std::string> names;
    std::error_code error;
    if (folder.empty() || failing_.count(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        // Symlinks and non-regular entries are left out, and the names are sorted so tests see a
        // stable order.
        if (entry.is_regular_file(error) && !entry.is_symlink(error)) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::time_t> SimFileSystem::modificationTime(const std::string& path) const {
    struct stat st {};
    if (path.empty() || failing_.count(path) || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return st.st_mtime;
}

std::optional<std::uint64_t> SimFileSystem::freeBytes(const std::string& path) const {
    ++freeBytesQueries_;
    if (path.empty() || failing_.count(path)) return std::nullopt;
    // The trailing slash is stripped, so "/tmp/x/" and "/tmp/x" find the same entry.
    const auto it = free_.find(withoutSlash(path));
    if (it == free_.end()) return std::nullopt;
    return it->second;
}

bool SimFileSystem::removeFile(const std::string& path) {
    std::error_code error;
    if (path.empty() || failing_.count(path)) return false;
    const std::filesystem::path file(path);
    // symlink_status looks at the link itself, so a symbolic link is refused rather than followed.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error))) return false;
    const std::uintmax_t length = std::filesystem::file_size(file, error);
    if (error || !std::filesystem::remove(file, error) || error) return false;
    removed_.push_back(path);
    const auto it = free_.find(withoutSlash(file.parent_path().string()));
    if (it != free_.end()) it->second += length;
    return true;
}

}  // namespace sonivell::platform::sim
