/*
 * Implements FileSystem with POSIX calls: queries through stat, statvfs and readdir, the
 * executable's path from /proc/self/exe, and removal limited to regular files.
 */
#pragma once

#include "platform/FileSystem.h"

namespace sonivell::platform::linux_ {

class PosixFileSystem final : public FileSystem {
public:
    bool isDirectory(const std::string& path) const override;
    std::vector<std::string> filesInFolder(const std::string& folder) const override;
    std::optional<std::time_t> modificationTime(const std::string& path) const override;
    std::string executablePath() const override;
    std::string programFolder() const override;
    std::optional<std::uint64_t> freeBytes(const std::string& path) const override;
    bool removeFile(const std::string& path) override;
};

}  // namespace sonivell::platform::linux_
