#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/SettingsStore.h"

namespace sonivell::platform {

class EventLog;

// The per-user settings store as plain text files under the user's
// configuration directory: application -> folder, section -> file, key ->
// one line. "Tarnwheel", "Sonivell" lives in
//   $XDG_CONFIG_HOME/Tarnwheel/Sonivell.conf   (default ~/.config/...)
//   %APPDATA%\Tarnwheel\Sonivell.conf          (on Windows)
// one "key=value" line per key, with backslash escapes for '\', '=', '#',
// line breaks and NUL so that any text round-trips. The same file reads the
// same on both systems.
//
// Every write replaces the file atomically (a temporary file flushed to the
// disk, then renamed over the old one durably), so a crash leaves either the
// old or the new file.
//
// The file may have been edited by hand or damaged on disk. A line that
// cannot be read costs that line only: every well-formed line is read, and
// keys the program does not know are kept when it rewrites the file. Blank
// lines and lines starting with '#' are comments (not kept by a rewrite).
// Dropped are: a line without an unescaped '=' (an INI "[Sonivell]" header,
// binary junk), a line with a raw NUL byte or a broken escape (an unknown
// one, or a backslash at the end), a line longer than kMaxLineLength, and
// whatever follows the first kMaxFileLength bytes. Bytes that are not UTF-8
// are not damage: a value is read and written back byte for byte. When a
// key appears twice, the later line wins (as when a line is appended to
// change a value) and the earlier one counts as dropped.
//
// When something was dropped the log gets one line saying which lines, and
// at the next write the old file is kept beside the new one as
// "<section>.conf.bad" so the user can recover what was lost. A missing
// file reads as empty; so does one that cannot be opened, which is moved
// aside the same way at the next write.
class FileSettingsStore final : public SettingsStore {
public:
    // configRoot: the folder that holds the application folders. log, when
    // given, receives a line for a damaged file; not owned.
    explicit FileSettingsStore(std::string configRoot, platform::EventLog* log = nullptr);

    // $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config;
    // %APPDATA% on Windows.
    [[nodiscard]] static std::string defaultConfigRoot();

    [[nodiscard]] std::string read(std::string_view app, std::string_view section, std::string_view key,
                                   std::string_view defaultValue = {}) const override;
    // Throws SettingsWriteError also for a key and value whose line would
    // be longer than kMaxLineLength: nothing is written that cannot be read.
    void write(std::string_view app, std::string_view section, std::string_view key,
               std::string_view value) override;

    // Where a section's file lives (it need not exist).
    [[nodiscard]] std::string filePath(std::string_view app, std::string_view section) const;

    // Longest line read or written, and how much of a file is read at all:
    // far beyond any setting, small enough to read at every start.
    static constexpr std::size_t kMaxLineLength = 1 << 20;
    static constexpr std::size_t kMaxFileLength = 16 << 20;

    // The text forms used in the file, exposed for tests.
    [[nodiscard]] static std::string escape(std::string_view text);
    [[nodiscard]] static std::optional<std::string> unescape(std::string_view text);

private:
    using Values = std::map<std::string, std::string, std::less<>>;
    enum class LoadResult { Loaded, Missing, Unreadable };
    struct Loaded {
        LoadResult result = LoadResult::Missing;
        Values values;
        // One entry per line (or part of the file) that was not taken.
        std::vector<std::string> dropped;
    };

    [[nodiscard]] Loaded load(const std::string& path) const;
    // Logs what was dropped from path, once per distinct damage: start-up
    // reads the file once for every key.
    void reportDropped(const std::string& path, const Loaded& loaded) const;
    void report(const std::string& text) const;

    std::string root_;
    platform::EventLog* log_;  // not owned; may be null
    mutable std::map<std::string, std::string> lastReport_;  // path -> the damage last logged for it
};

}  // namespace sonivell::platform
