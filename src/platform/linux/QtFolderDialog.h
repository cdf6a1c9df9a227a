#pragma once

#include "platform/FolderDialog.h"

namespace sonivell::platform::linux_ {

// A modal Qt directory chooser over the owner window (found by its native
// window id), opening in the initial folder when that folder exists.
class QtFolderDialog final : public FolderDialog {
public:
    std::string browseForFolder(Hwnd owner, const std::string& title, const std::string& initialFolder) override;
};

}  // namespace sonivell::platform::linux_
