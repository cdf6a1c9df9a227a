#pragma once

#include "platform/FileSystem.h"

namespace sonivell::platform::win32 {

// Questions about paths, asked of Windows in UTF-16. Paths may use '/' or
// '\' as separators; the program's own paths come back with '\'.
class Win32FileSystem final : public FileSystem {
public:
    bool isDirectory(const std::string& path) const override;
    // Links (reparse points) are left out like folders.
    std::vector<std::string> filesInFolder(const std::string& folder) const override;
    std::optional<std::time_t> modificationTime(const std::string& path) const override;
    std::string executablePath() const override;
    // Without a trailing separator; a drive root keeps its "\".
    std::string programFolder() const override;
    std::optional<std::uint64_t> freeBytes(const std::string& path) const override;
    bool removeFile(const std::string& path) override;
};

}  // namespace sonivell::platform::win32
