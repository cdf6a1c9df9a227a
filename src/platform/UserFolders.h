#pragma once

#include <optional>
#include <string>

namespace sonivell::platform {

// Shell folder identifiers.
inline constexpr int CSIDL_DESKTOP = 0x0000;
inline constexpr int CSIDL_PERSONAL = 0x0005;
inline constexpr int CSIDL_MYMUSIC = 0x000D;
inline constexpr int CSIDL_PROFILE = 0x0028;

// The current user's well-known folders.
class UserFolders {
public:
    virtual ~UserFolders() = default;
    // The folder's path without a trailing separator (the root stays "/"),
    // or nullopt when it cannot be resolved. The desktop resolves to a folder
    // that exists: the user's desktop folder, or the home folder when the
    // desktop folder does not exist.
    [[nodiscard]] virtual std::optional<std::string> specialFolderPath(int folderId) const = 0;
};

}  // namespace sonivell::platform
