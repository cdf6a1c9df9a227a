#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/SettingsStore.h"

namespace sonivell::platform {
class EventLog;
}

namespace sonivell::platform::linux_ {

// The per-user settings store as plain text files under the user's
// configuration directory: application -> folder, section -> file, key ->
// one line. "Tarnwheel", "Sonivell" lives in
//   $XDG_CONFIG_HOME/Tarnwheel/Sonivell.conf   (default ~/.config/...)
// one "key=value" line per key, with backslash escapes for '\', '=', line
// breaks and NUL so that any text round-trips.
//
// Every write replaces the file atomically (temporary file, fsync, rename,
// fsync of the folder), so a crash leaves either the old or the new file.
// A missing, unreadable or damaged file reads as empty (every key at its
// default); a damaged or unreadable file is kept beside the new one as
// "<section>.conf.bad" at the first write instead of being overwritten.
class FileSettingsStore final : public SettingsStore {
public:
    // configRoot: the folder that holds the application folders. log, when
    // given, receives a line for a damaged file; not owned.
    explicit FileSettingsStore(std::string configRoot, platform::EventLog* log = nullptr);

    // $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
    [[nodiscard]] static std::string defaultConfigRoot();

    [[nodiscard]] std::string read(std::string_view app, std::string_view section, std::string_view key,
                                   std::string_view defaultValue = {}) const override;
    void write(std::string_view app, std::string_view section, std::string_view key,
               std::string_view value) override;

    // Where a section's file lives (it need not exist).
    [[nodiscard]] std::string filePath(std::string_view app, std::string_view section) const;

    // The text forms used in the file, exposed for tests.
    [[nodiscard]] static std::string escape(std::string_view text);
    [[nodiscard]] static std::optional<std::string> unescape(std::string_view text);

private:
    using Values = std::map<std::string, std::string, std::less<>>;
    enum class LoadResult { Loaded, Missing, Damaged };

    LoadResult load(const std::string& path, Values& values) const;
    void report(const std::string& text) const;

    std::string root_;
    platform::EventLog* log_;  // not owned; may be null
};

}  // namespace sonivell::platform::linux_
