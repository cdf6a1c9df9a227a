#pragma once

#include "platform/UserFolders.h"

namespace sonivell::platform::win32 {

// The user's folders as the shell knows them (SHGetKnownFolderPath): the
// desktop, documents, music, the profile. Like the other systems, a folder
// that does not exist resolves to the profile folder.
class KnownFolders final : public UserFolders {
public:
    std::optional<std::string> specialFolderPath(int folderId) const override;
};

}  // namespace sonivell::platform::win32
