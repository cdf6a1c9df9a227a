#pragma once

#include <string>

#include "platform/Types.h"

namespace sonivell::platform {

// The modal folder chooser.
class FolderDialog {
public:
    virtual ~FolderDialog() = default;
    // Shows the chooser over the owner window (its native window id; 0 for
    // none) with the title, the initial folder selected when it names an
    // existing folder. Events keep being processed while it is open. Returns
    // the chosen folder's path, or "" when the user cancelled or chose
    // something that is not a folder of the file system.
    virtual std::string browseForFolder(Hwnd owner, const std::string& title, const std::string& initialFolder) = 0;
};

}  // namespace sonivell::platform
