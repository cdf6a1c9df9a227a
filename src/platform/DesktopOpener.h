#pragma once

#include <string>

namespace sonivell::platform {

// Hands a file or a folder to the desktop: a recording to the user's
// default player, the recordings' folder to their file manager (through
// the desktop's URL handler). Calls belong to the GUI thread and return at
// once; the program never waits for what was started.
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    // Opens the file with the desktop's default program for its type. False
    // when the desktop refused (no such file, no handler).
    virtual bool openFile(const std::string& path) = 0;
    // Opens the folder in the desktop's file manager. False when refused.
    virtual bool openFolder(const std::string& path) = 0;
};

}  // namespace sonivell::platform
