#pragma once

#include <string>

namespace sonivell::platform {
class FileSystem;
}

// Module Main: path questions of the main window.
namespace sonivell::Main {

// True when path names an existing folder; false for anything else (a file,
// a missing or unreadable path, the empty text). Never throws.
[[nodiscard]] bool FolderExists(const platform::FileSystem& fileSystem, const std::string& path) noexcept;

}  // namespace sonivell::Main
