/*
 * Keeps autostart entries as "<name>.desktop" files in one of two folders, chosen by scope. enable
 * and mask build the entry text with XdgDesktopEntry and pass it to writeEntry, which checks the
 * folder, creates the user's folder when it is missing, and writes through a temporary file and a
 * rename. disable unlinks the file, while isEnabled and programPath read it back, the latter
 * parsing Exec to recover the program. Every public method checks the name before building a path,
 * so a name always maps to a file directly inside its folder.
 */
#include "platform/linux/XdgAutostart.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "platform/linux/XdgDesktopEntry.h"

namespace sonivell::platform::linux_ {

namespace {

// HOME wins when it is set and not empty; otherwise the passwd entry is used. An empty result
// leaves the user scope without a folder.
std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return {};
}

// An entry name that makes one file name inside the folder.
bool isValidName(const std::string& name) {
    // Rejects names that would be hidden or escape the folder: "../x" fails on the leading dot,
    // "a/b" on the slash, and line breaks or tabs are refused.
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos && XdgDesktopEntry::isRepresentable(name) &&
           name.find_first_of("\n\r\t") == std::string::npos;
}

// exists tells a missing path apart from one that is present but not a directory.
bool isDirectory(const std::string& path, bool* exists) {
    struct stat st {};
    const bool found = ::stat(path.c_str(), &st) == 0;
    if (exists) *exists = found;
    return found && S_ISDIR(st.st_mode);
}

// mkdir -p; folders made on the way are private to the user, like ~/.config.
bool makeDirectories(const std::string& path) {
    // Parents are created first, deepest last. slash > 0 stops the recursion at the root, so "/a"
    // does not recurse into "".
    if (isDirectory(path, nullptr)) return true;
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !makeDirectories(path.substr(0, slash))) return false;
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    // EEXIST can mean another process made the folder first; the path still has to be a directory,
    // and otherwise ENOTDIR is left in errno.
    if (errno != EEXIST) return false;
    if (isDirectory(path, nullptr)) return true;
    errno = ENOTDIR;
    return false;
}

// Syncing the folder makes a rename or unlink durable; failures are ignored.
void syncDirectory(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes the file under a temporary name and renames it into place, so a
// reader sees the old entry or the new one, never half of one.
int writeAtomically(const std::string& directory, const std::string& path, const std::string& content) {
    // The temporary file sits in the target folder so that the rename stays on one file system;
    // its leading dot and missing suffix keep it from being taken as an entry.
    std::string temp = directory + "/.sonivell-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    int error = 0;
    std::size_t written = 0;
    while (written < content.size()) {
        // Loops over short writes and retries after EINTR.
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // mkostemp creates the file readable only by its owner; 0644 lets other readers of the folder
    // see the entry.
    if (!error && ::fchmod(fd, 0644) != 0) error = errno;
    if (!error && ::fsync(fd) != 0) error = errno;
    // close runs even after an error so that the descriptor is released; its own error counts only
    // if nothing failed before.
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    // On failure the temporary file is removed and the errno value returned; 0 means the entry is
    // in place.
    if (error) {
        ::unlink(temp.c_str());
        return error;
    }
    syncDirectory(directory);
    return 0;
}

// The program an entry's Exec starts: the first argument, unescaped and unquoted.
std::string execProgram(const std::string& value) {
    // The first pass undoes the entry escapes \s, \n, \t and \r; any other escaped character
    // stands for itself, and a lone trailing backslash is kept.
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            unescaped += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
        } else {
            unescaped += value[i];
        }
    }
    std::string program;
    bool quoted = false;
    // The second pass toggles quoting on '"', takes the character after a backslash inside quotes,
    // stops at the first unquoted space, and turns "%%" into '%'. For example, "/opt/my app/run"
    // --min yields /opt/my app/run.
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted && c == '\\' && i + 1 < unescaped.size()) {
            program += unescaped[++i];
        } else if (!quoted && c == ' ') {
            break;
        } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
            program += '%';
            ++i;
        } else {
            program += c;
        }
    }
    return program;
}

std::string entryPath(const std::string& folder, const std::string& name) {
    return folder + "/" + name + ".desktop";
}

}  // namespace

XdgAutostart::XdgAutostart() : XdgAutostart("/etc/xdg/autostart", defaultUserDirectory()) {}

XdgAutostart::XdgAutostart(std::string machineDirectory, std::string userDirectory)
    : machineDirectory_(std::move(machineDirectory)), userDirectory_(std::move(userDirectory)) {}

// XDG_CONFIG_HOME=/x gives /x/autostart; unset or relative falls back to <home>/.config/autostart,
// or to empty when no home is known.
std::string XdgAutostart::defaultUserDirectory() {
    // Only an absolute XDG_CONFIG_HOME counts; a relative one is ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::string(config) + "/autostart";
    const std::string home = homeDirectory();
    return home.empty() ? std::string() : home + "/.config/autostart";
}

const std::string& XdgAutostart::directory(Scope scope) const {
    return scope == Scope::Machine ? machineDirectory_ : userDirectory_;
}

bool XdgAutostart::isEnabled(Scope scope, const std::string& name) {
    const std::string& folder = directory(scope);
    if (folder.empty() || !isValidName(name)) return false;
    struct stat st {};
    // A missing file is disabled. An existing file that cannot be opened has no lines to read, so
    // it counts as enabled.
    if (::stat(entryPath(folder, name).c_str(), &st) != 0) return false;
    // A hidden entry counts as deleted.
    std::ifstream in(entryPath(folder, name));
    for (std::string line; std::getline(in, line);) {
        // Only an exact "Hidden=true" line matches; spacing or case variants do not.
        if (line == "Hidden=true") return false;
    }
    return true;
}

bool XdgAutostart::enable(Scope scope, const std::string& name, const std::string& programPath) {
    const std::string& folder = directory(scope);
    if (folder.empty() || !isValidName(name)) return false;
    // A '%' is written as "%%" as entries require, but GLib looks for the
    // program before it undoes that, so such an entry would never start.
    if (programPath.empty() || programPath.find('\0') != std::string::npos ||
        programPath.find('%') != std::string::npos || !XdgDesktopEntry::isRepresentable(programPath))
        return false;
    // The entry text comes from XdgDesktopEntry, and writeEntry decides whether the folder may be
    // used or created.
    return writeEntry(scope, name, XdgDesktopEntry::autostartEntry(name, programPath));
}

// Masking always targets the user's folder, which writeEntry creates when it is missing.
bool XdgAutostart::mask(const std::string& name) {
    if (userDirectory_.empty() || !isValidName(name)) return false;
    return writeEntry(Scope::User, name, XdgDesktopEntry::hiddenEntry(name));
}

bool XdgAutostart::writeEntry(Scope scope, const std::string& name, const std::string& content) {
    const std::string& folder = directory(scope);
    bool exists = false;
    const bool isFolder = isDirectory(folder, &exists);
    // The user's folder is made on the first entry; the system's never is.
    if (exists ? !isFolder : scope == Scope::Machine) return false;
    // Permission to write into an existing folder and to search it is checked before anything is
    // created.
    if (exists && ::access(folder.c_str(), W_OK | X_OK) != 0) return false;
    // Only a missing user folder gets here; it and its parents are made with mode 0700.
    if (!makeDirectories(folder)) return false;
    return writeAtomically(folder, entryPath(folder, name), content) == 0;
}

bool XdgAutostart::disable(Scope scope, const std::string& name) {
    const std::string& folder = directory(scope);
    if (folder.empty() || !isValidName(name)) return true;  // no such entry can exist
    // A missing file or folder counts as already disabled; the folder is synced only after a real
    // removal.
    if (::unlink(entryPath(folder, name).c_str()) != 0) return errno == ENOENT || errno == ENOTDIR;
    syncDirectory(folder);
    return true;
}

std::optional<std::string> XdgAutostart::programPath(Scope scope, const std::string& name) const {
    const std::string& folder = directory(scope);
    if (folder.empty() || !isValidName(name)) return std::nullopt;
    std::ifstream in(entryPath(folder, name));
    if (!in) return std::nullopt;
    for (std::string line; std::getline(in, line);) {
        // The first line starting exactly with "Exec=" decides; "Exec =" is not matched.
        if (line.rfind("Exec=", 0) == 0) return execProgram(line.substr(5));
    }
    // An entry with no Exec line gives an empty string rather than nullopt.
    return std::string();
}

std::string XdgAutostart::optionCaption() const { return "Load this software on startup"; }

}  // namespace sonivell::platform::linux_
