#pragma once

#include "platform/UserFolders.h"

namespace sonivell::platform::linux_ {

// The user's folders as the freedesktop user directories name them
// ($XDG_CONFIG_HOME/user-dirs.dirs, by default ~/.config/user-dirs.dirs).
// The desktop is XDG_DESKTOP_DIR, else ~/Desktop. A folder that does not
// exist resolves to the home folder, as the desktop does where no desktop
// folder was made; without a home folder nothing resolves.
class XdgUserFolders final : public UserFolders {
public:
    std::optional<std::string> specialFolderPath(int folderId) const override;
};

}  // namespace sonivell::platform::linux_
