#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/UserFolders.h"

namespace sonivell::platform::sim {

// Special folders as a test sets them; unknown ones cannot be resolved.
class SimUserFolders final : public UserFolders {
public:
    std::optional<std::string> specialFolderPath(int folderId) const override {
        const auto it = paths_.find(folderId);
        if (it == paths_.end()) return std::nullopt;
        return it->second;
    }
    void setPath(int folderId, std::string path) { paths_[folderId] = std::move(path); }
    void remove(int folderId) { paths_.erase(folderId); }

private:
    std::map<int, std::string> paths_;
};

}  // namespace sonivell::platform::sim
