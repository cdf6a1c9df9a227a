#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace sonivell::platform {

// Questions about paths that the system's code asks of the platform.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // True when the path names an existing directory; false for anything
    // else, failures included. Never throws.
    [[nodiscard]] virtual bool isDirectory(const std::string& path) const = 0;
    // The names (not paths) of the regular files in a folder, sorted;
    // symbolic links, folders and other entries are left out. Empty when the
    // folder cannot be read.
    [[nodiscard]] virtual std::vector<std::string> filesInFolder(const std::string& folder) const = 0;
    // The modification time of a file or folder; nullopt when it cannot be read.
    [[nodiscard]] virtual std::optional<std::time_t> modificationTime(const std::string& path) const = 0;
    // The absolute path of the running program's executable file.
    [[nodiscard]] virtual std::string executablePath() const = 0;
    // The folder that holds the executable, without a trailing '/'.
    [[nodiscard]] virtual std::string programFolder() const = 0;
    // The bytes an ordinary user may still write on the file system that
    // holds the path (a folder); nullopt when it cannot be asked. Never throws.
    [[nodiscard]] virtual std::optional<std::uint64_t> freeBytes(const std::string& path) const = 0;
    // Deletes a file (not a folder); false when it could not be deleted.
    // Never throws.
    virtual bool removeFile(const std::string& path) = 0;
};

}  // namespace sonivell::platform
