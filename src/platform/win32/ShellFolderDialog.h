#pragma once

#include "platform/FolderDialog.h"

namespace sonivell::platform::win32 {

// The shell's folder browser (SHBrowseForFolderW) with the caller's title
// as its prompt, file-system folders only, the initial folder selected when
// the browser has come up. Its modal loop keeps dispatching the thread's
// messages. The chosen folder's path may be longer than MAX_PATH.
class ShellFolderDialog final : public FolderDialog {
public:
    std::string browseForFolder(Hwnd owner, const std::string& title, const std::string& initialFolder) override;
};

}  // namespace sonivell::platform::win32
