#pragma once

#include <set>
#include <string>

#include "platform/FileSystem.h"

namespace sonivell::platform::sim {

// Answers from the real file system (tests work in temporary folders), with
// a program folder of the test's choosing and paths that can be made to fail
// as an unreadable or vanished path would.
class SimFileSystem final : public FileSystem {
public:
    explicit SimFileSystem(std::string programFolder) : programFolder_(std::move(programFolder)) {}

    bool isDirectory(const std::string& path) const override;
    std::vector<std::string> filesInFolder(const std::string& folder) const override;
    std::optional<std::time_t> modificationTime(const std::string& path) const override;
    std::string executablePath() const override { return programFolder_ + "/sonivell"; }
    std::string programFolder() const override { return programFolder_; }

    void setProgramFolder(std::string folder) { programFolder_ = std::move(folder); }
    void failPath(const std::string& path) { failing_.insert(path); }

private:
    std::string programFolder_;
    std::set<std::string> failing_;
};

}  // namespace sonivell::platform::sim
