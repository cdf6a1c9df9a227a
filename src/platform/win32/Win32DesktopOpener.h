#pragma once

#include "platform/DesktopOpener.h"

namespace sonivell::platform::win32 {

// Through the shell's "open" verb (ShellExecuteExW): the player the user
// chose for the file's type, Explorer for a folder. The shell is told to
// show no error boxes of its own: a refusal is the caller's to report.
class Win32DesktopOpener final : public DesktopOpener {
public:
    bool openFile(const std::string& path) override;
    bool openFolder(const std::string& path) override;
};

}  // namespace sonivell::platform::win32
