#pragma once

#include <string>

// Writing freedesktop desktop entries.
namespace sonivell::platform::linux_::XdgDesktopEntry {

// True when the text is valid UTF-8 without control characters other than
// tab, newline and carriage return: what an entry can carry.
[[nodiscard]] bool isRepresentable(const std::string& text);

// One argument of an Exec key, quoted so that it stays one argument: in
// double quotes, with ", `, $ and \ escaped by a backslash and % doubled.
// The result still needs escapeValue to go into a file.
[[nodiscard]] std::string quoteExecArgument(const std::string& argument);

// A value as the file holds it: backslash, newline, tab and carriage return
// escaped, a leading space written as \s.
[[nodiscard]] std::string escapeValue(const std::string& value);

// An autostart entry that starts the program at the path when the user logs on.
[[nodiscard]] std::string autostartEntry(const std::string& name, const std::string& programPath);

// A user's entry that hides the machine's entry of the same name: the
// autostart rules start neither.
[[nodiscard]] std::string hiddenEntry(const std::string& name);

}  // namespace sonivell::platform::linux_::XdgDesktopEntry
