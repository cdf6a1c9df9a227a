#pragma once

#include <cstdint>
#include <string>

namespace sonivell::platform {

// Starting a program when a user logs on: entries for every user of the
// machine, and entries for the current user alone. An entry has a name
// (one file name: no "/", not starting with ".") and a command, the path of
// the program to start.
class Autostart {
public:
    enum class Scope : std::uint8_t { Machine, User };

    virtual ~Autostart() = default;

    // True when an entry of that name exists in the scope.
    [[nodiscard]] virtual bool isEnabled(Scope scope, const std::string& name) = 0;
    // Writes the entry, replacing one of the same name. False when the scope
    // cannot take it (no rights, no machine folder, a path or name an entry
    // cannot carry, a write error); nothing changes then.
    virtual bool enable(Scope scope, const std::string& name, const std::string& programPath) = 0;
    // Removes the entry. True when none of that name is left in the scope
    // (one that never existed included).
    virtual bool disable(Scope scope, const std::string& name) = 0;
    // For the current user alone, keeps the machine's entry of that name from
    // starting anything (where the user cannot remove it): a user's entry
    // that hides it, replacing a user's entry of that name. It is no enabled
    // entry; enable or disable in the user's scope takes it away. False when
    // it cannot be written.
    virtual bool mask(const std::string& name) = 0;

    // What the check box that turns the start at logon on says here: the
    // system's own words name Windows, which other desktops replace.
    [[nodiscard]] virtual std::string optionCaption() const { return "Load this software on Windows startup"; }
};

}  // namespace sonivell::platform
