#include "monitor/FolderExists.h"

#include "platform/FileSystem.h"

namespace sonivell::Main {

bool FolderExists(const platform::FileSystem& fileSystem, const std::string& path) noexcept {
    try {
        return fileSystem.isDirectory(path);
    } catch (...) {
        return false;  // a failure to read the attributes means "no folder"
    }
}

}  // namespace sonivell::Main
