#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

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
    // The free space a test set for a folder, else none (as an unreadable
    // folder gives); failing paths give none.
    std::optional<std::uint64_t> freeBytes(const std::string& path) const override;
    // Deletes the real file; its length is added to the free space set for
    // its folder, as a real file system gives it back. A failing path fails.
    bool removeFile(const std::string& path) override;

    void setProgramFolder(std::string folder) { programFolder_ = std::move(folder); }
    void failPath(const std::string& path) { failing_.insert(path); }
    // What freeBytes answers for this folder (with or without a trailing '/').
    void setFreeBytes(const std::string& folder, std::uint64_t bytes) { free_[withoutSlash(folder)] = bytes; }
    // How often freeBytes was asked.
    [[nodiscard]] int freeBytesQueries() const { return freeBytesQueries_; }
    // The paths removeFile deleted, in order.
    [[nodiscard]] const std::vector<std::string>& removed() const { return removed_; }

private:
    std::string programFolder_;
    std::set<std::string> failing_;
    std::map<std::string, std::uint64_t> free_;
    mutable int freeBytesQueries_ = 0;
    std::vector<std::string> removed_;
    static std::string withoutSlash(std::string path) {
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        return path;
    }
};

}  // namespace sonivell::platform::sim
