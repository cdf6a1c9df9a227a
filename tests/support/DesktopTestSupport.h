/*
 * Helpers for desktop tests: a temporary folder removed with everything in it, whole-file reads
 * and writes, a sorted folder listing, a settings store held in memory that logs writes and can be
 * told to refuse them, and a file system whose executable path the test chooses. The settings
 * shortcuts set, has and get all work under one fixed app and section, while read and write take
 * any.
 */
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/SettingsStore.h"
#include "platform/FileSystem.h"
#include "support/TempFolder.h"

namespace sonivell::desktop_testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        path_ = test::MakeTempFolder("sonivell-desktop-").string();
    }
    // Owner rights go back on each entry first, since entries in a folder without write rights
    // cannot be removed; errors are kept in ignored so failures do not throw.
    ~TempFolder() {
        std::error_code ignored;
        // Give back rights a test took away, so everything can go.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    [[nodiscard]] const std::string& path() const { return path_; }
    // Joins with a slash: a folder at /tmp/x gives /tmp/x/a.txt for "a.txt".
    [[nodiscard]] std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A file that cannot be opened reads as an empty string.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Only names, sorted so tests do not depend on the order the directory returns; a missing folder
// gives an empty list.
inline std::vector<std::string> folderListing(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Settings in memory that remember every write and can refuse them.
class MemorySettings final : public SettingsStore {
public:
    std::string read(std::string_view app, std::string_view section, std::string_view key,
                     std::string_view defaultValue = {}) const override {
        const auto it = values_.find(name(app, section, key));
        return it == values_.end() ? std::string(defaultValue) : it->second;
    }
    void write(std::string_view app, std::string_view section, std::string_view key,
               std::string_view value) override {
        // A refused write throws before anything is stored or logged, so values and writes stay as
        // they were.
        if (failWrites_) throw SettingsWriteError("Could not save the setting " + std::string(key));
        values_[name(app, section, key)] = std::string(value);
        // Only write logs; set below seeds values without an entry in writes.
        writes.emplace_back(std::string(key), std::string(value));
    }
    void set(std::string_view key, std::string value) { values_[name("Tarnwheel", "Sonivell", key)] = std::move(value); }
    [[nodiscard]] bool has(std::string_view key) const { return values_.count(name("Tarnwheel", "Sonivell", key)) != 0; }
    [[nodiscard]] std::string get(std::string_view key) const { return read("Tarnwheel", "Sonivell", key, "<none>"); }
    void failWrites(bool fail) { failWrites_ = fail; }

    std::vector<std::pair<std::string, std::string>> writes;  // (key, value) in order

private:
    // Keys join app, section and key with slashes, so ("A", "B", "k") is stored as A/B/k.
    static std::string name(std::string_view app, std::string_view section, std::string_view key) {
        return std::string(app) + "/" + std::string(section) + "/" + std::string(key);
    }
    std::map<std::string, std::string> values_;
    bool failWrites_ = false;
};

// A program at a path of the test's choosing ("" for one that cannot find
// its own executable).
class ProgramAt final : public platform::FileSystem {
public:
    explicit ProgramAt(std::string executable) : executable_(std::move(executable)) {}
    bool isDirectory(const std::string& path) const override { return std::filesystem::is_directory(path); }
    std::vector<std::string> filesInFolder(const std::string&) const override { return {}; }
    std::optional<std::time_t> modificationTime(const std::string& path) const override {
        struct stat st {};
        // An empty path or a failed stat gives no time.
        if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
        return st.st_mtime;
    }
    std::string executablePath() const override { return executable_; }
    std::optional<std::uint64_t> freeBytes(const std::string&) const override { return std::nullopt; }
    bool removeFile(const std::string&) override { return false; }
    // Everything before the last slash: /opt/app/run gives /opt/app, /run gives /, a bare run
    // gives ., and an empty path gives an empty folder.
    std::string programFolder() const override {
        const auto slash = executable_.rfind('/');
        if (slash == std::string::npos) return executable_.empty() ? "" : ".";
        return slash == 0 ? "/" : executable_.substr(0, slash);
    }

private:
    std::string executable_;
};

}  // namespace sonivell::desktop_testing
