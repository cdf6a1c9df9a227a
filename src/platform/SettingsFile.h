#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The calls on the settings file that POSIX and Windows spell differently;
// FileSettingsStore holds everything else. Each real platform library
// implements them (linux/PosixSettingsFile.cpp, win32/Win32SettingsFile.cpp).
// Paths are UTF-8.
namespace sonivell::platform::settings_file {

// The separator the store puts between the parts of a path.
extern const char kSeparator;

// Where the application folders live: $XDG_CONFIG_HOME or ~/.config on
// Linux, %APPDATA% (the roaming application data) on Windows.
[[nodiscard]] std::string defaultRoot();
// True when the name stays one entry of a folder: not empty, not "." or
// "..", no separator, nothing the file system refuses in a name.
[[nodiscard]] bool isPlainName(std::string_view name);

// A settings file open for reading, closed with the object.
class Reader {
public:
    enum class State : std::uint8_t { Open, Missing, Unreadable };
    explicit Reader(const std::string& path);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    [[nodiscard]] State state() const { return state_; }
    // Why it is unreadable, in words for the log.
    [[nodiscard]] const std::string& why() const { return why_; }
    // The next bytes: how many, 0 at the end, -1 on failure (why() says).
    long long read(char* data, std::size_t count);

private:
    State state_ = State::Missing;
    std::string why_;
    std::intptr_t file_ = -1;
};

// Each call below returns false (or "") on failure, with the system's words
// in why.

// Makes the folder and any missing folder above it, private to the user.
bool makeFolders(const std::string& folder, std::string& why);
// Writes text into a new file in folder, named after stem, and flushes it to
// the disk. Its path, or "" when it could not be written (nothing is left).
[[nodiscard]] std::string writeTemporary(const std::string& folder, const std::string& stem, const std::string& text,
                                         std::string& why);
// Gives the file at path a second name, aside, replacing an older aside: a
// second link where the file system has them (the file keeps its own name
// until it is replaced), else a move.
bool keepAside(const std::string& path, const std::string& aside, std::string& why);
// Puts temporary in the place of path in one step, durably: a crash leaves
// the old file or the new one.
bool replace(const std::string& temporary, const std::string& path, std::string& why);
// Removes a temporary file that was not used.
void discard(const std::string& temporary);

}  // namespace sonivell::platform::settings_file
