/*
 * Emulates the Windows Run key over freedesktop autostart folders. Only the Run subkey under
 * HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER opens, mapped to the system or the user folder. A value
 * becomes "<value name>.desktop", and its REG_SZ data becomes the entry's Exec program. Each open
 * adds a handle to open_ that records its folder and requested access; set, query and delete look
 * the handle up and check that access before touching files. statusFor maps errno values to
 * registry status codes, and regCloseKey drops the handle.
 */
#include "platform/linux/XdgAutostartRegistry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "platform/linux/XdgDesktopEntry.h"

namespace sonivell::platform::linux_ {

namespace {

// Any of these bits in samDesired counts as a request to write, which triggers the permission
// check at open.
constexpr UInt kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK;

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Trailing backslashes are stripped and the key is upper-cased, then compared with kRunKeyPath
// minus its final character.
bool isRunKey(const std::string& subKey) {
    std::string path = subKey;
    while (!path.empty() && path.back() == '\\') path.pop_back();
    std::string run = kRunKeyPath;
    run.pop_back();
    return upper(path) == run;
}

// HOME first, then the passwd entry; empty when neither gives a folder.
std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return {};
}

// For example, EROFS maps to ERROR_ACCESS_DENIED and EDQUOT to ERROR_DISK_FULL; any unlisted errno
// becomes ERROR_WRITE_FAULT.
RegStatus statusFor(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS: return ERROR_ACCESS_DENIED;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case ENOENT:
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        default: return ERROR_WRITE_FAULT;
    }
}

// A value name that makes one file name inside the folder.
bool isValidName(const std::string& name) {
    // Value names obey the same rules as file names: not empty, no leading dot, slash, NUL, line
    // break or tab.
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos && XdgDesktopEntry::isRepresentable(name) &&
           name.find_first_of("\n\r\t") == std::string::npos;
}

// Reports through exists whether anything is at the path, even if it is not a directory.
bool isDirectory(const std::string& path, bool* exists) {
    struct stat st {};
    const bool found = ::stat(path.c_str(), &st) == 0;
    if (exists) *exists = found;
    return found && S_ISDIR(st.st_mode);
}

// mkdir -p; folders made on the way are private to the user, like ~/.config.
bool makeDirectories(const std::string& path) {
    // Recursive mkdir -p; slash > 0 keeps "/a" from recursing into an empty path.
    if (isDirectory(path, nullptr)) return true;
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !makeDirectories(path.substr(0, slash))) return false;
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    // After EEXIST the path must be a directory; otherwise errno is set to ENOTDIR for statusFor.
    if (errno != EEXIST) return false;
    if (isDirectory(path, nullptr)) return true;
    errno = ENOTDIR;
    return false;
}

// Makes a rename or unlink in the folder durable; errors are ignored.
void syncDirectory(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes the file under a temporary name and renames it into place, so a
// reader sees the old entry or the new one, never half of one.
int writeAtomically(const std::string& directory, const std::string& path, const std::string& content) {
    // Same folder as the target so that the rename is atomic; the dotted name without a suffix is
    // not read as an entry.
    std::string temp = directory + "/.sonivell-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    int error = 0;
    std::size_t written = 0;
    // Handles short writes and EINTR.
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (!error && ::fchmod(fd, 0644) != 0) error = errno;
    if (!error && ::fsync(fd) != 0) error = errno;
    // The descriptor is always closed; its error is kept only if nothing failed earlier.
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    // Returns an errno value, which callers pass to statusFor; 0 is success.
    if (error) {
        ::unlink(temp.c_str());
        return error;
    }
    syncDirectory(directory);
    return 0;
}

// The program an entry's Exec starts: the first argument, unescaped and unquoted.
std::string execProgram(const std::string& value) {
    // Undoes \s, \n, \t and \r; other escaped characters stand for themselves.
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
    // Takes the first argument: quotes toggle, a backslash inside quotes escapes, an unquoted
    // space ends it, and "%%" becomes '%'.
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

}  // namespace

XdgAutostartRegistry::XdgAutostartRegistry() : XdgAutostartRegistry("/etc/xdg/autostart", defaultUserDirectory()) {}

XdgAutostartRegistry::XdgAutostartRegistry(std::string machineDirectory, std::string userDirectory)
    : machineDirectory_(std::move(machineDirectory)), userDirectory_(std::move(userDirectory)) {}

std::string XdgAutostartRegistry::defaultUserDirectory() {
    // Only an absolute XDG_CONFIG_HOME counts; a relative one is ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::string(config) + "/autostart";
    const std::string home = homeDirectory();
    return home.empty() ? std::string() : home + "/.config/autostart";
}

const XdgAutostartRegistry::OpenKey* XdgAutostartRegistry::find(HKey key) const {
    const auto it = open_.find(key);
    return it == open_.end() ? nullptr : &it->second;
}

std::string XdgAutostartRegistry::entryPath(const OpenKey& key, const std::string& valueName) {
    return key.directory + "/" + valueName + ".desktop";
}

RegStatus XdgAutostartRegistry::regOpenKeyEx(HKey hive, const std::string& subKey, UInt, UInt samDesired,
                                             HKey* result) {
    // Any other hive or subkey looks like a key that does not exist.
    if ((hive != HKEY_LOCAL_MACHINE && hive != HKEY_CURRENT_USER) || !isRunKey(subKey)) return ERROR_FILE_NOT_FOUND;
    const std::string& directory = hive == HKEY_LOCAL_MACHINE ? machineDirectory_ : userDirectory_;
    if (directory.empty()) return ERROR_FILE_NOT_FOUND;
    bool exists = false;
    const bool folder = isDirectory(directory, &exists);
    // The user's key exists even before its folder does; the system's does not.
    if (exists ? !folder : hive == HKEY_LOCAL_MACHINE) return ERROR_FILE_NOT_FOUND;
    // The permission check applies only to writable opens of a folder that exists.
    if ((samDesired & kWriteAccess) && exists && ::access(directory.c_str(), W_OK | X_OK) != 0)
        return ERROR_ACCESS_DENIED;
    // Every open gets a fresh handle, even for the same key, so several may be open at once.
    const HKey handle = nextHandle_++;
    open_.emplace(handle, OpenKey{hive, directory, samDesired});
    if (result) *result = handle;
    return ERROR_SUCCESS;
}

RegStatus XdgAutostartRegistry::regSetValueEx(HKey key, const std::string& valueName, UInt, UInt type,
                                              const std::uint8_t* data, UInt size) {
    const OpenKey* open = find(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if (!(open->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    // data may be null only when size is zero.
    if (type != REG_SZ || !isValidName(valueName) || (size > 0 && !data)) return ERROR_INVALID_PARAMETER;
    // size counts bytes; trailing NULs from a terminated string are dropped, so "/usr/bin/x" sent
    // with its terminator, 11 bytes, becomes 10 characters.
    std::string program(reinterpret_cast<const char*>(data), size);
    while (!program.empty() && program.back() == '\0') program.pop_back();
    // A '%' is written as "%%" as entries require, but GLib looks for the
    // program before it undoes that, so such an entry would never start.
    if (program.empty() || program.find('\0') != std::string::npos || program.find('%') != std::string::npos ||
        !XdgDesktopEntry::isRepresentable(program))
        return ERROR_INVALID_PARAMETER;

    // statusFor reads the errno left by makeDirectories, including the ENOTDIR it sets itself.
    if (!makeDirectories(open->directory)) return statusFor(errno);
    const int error = writeAtomically(open->directory, entryPath(*open, valueName),
                                      XdgDesktopEntry::autostartEntry(valueName, program));
    return error ? statusFor(error) : ERROR_SUCCESS;
}

RegStatus XdgAutostartRegistry::regQueryValueEx(HKey key, const std::string& valueName, UInt* type,
                                                std::vector<std::uint8_t>* data) {
    const OpenKey* open = find(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if (!(open->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (!isValidName(valueName)) return ERROR_FILE_NOT_FOUND;
    const std::string path = entryPath(*open, valueName);
    struct stat st {};
    // A missing file or folder is reported as not found; other stat errors go through statusFor.
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : statusFor(errno);
    std::ifstream in(path);
    // A file that exists but cannot be opened is reported as access denied.
    if (!in) return ERROR_ACCESS_DENIED;
    std::string program;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Exec=", 0) == 0) {
            program = execProgram(line.substr(5));
            break;
        }
    }
    // An entry without an Exec line still succeeds, with empty data; the data carries no
    // terminating NUL.
    if (type) *type = REG_SZ;
    if (data) data->assign(program.begin(), program.end());
    return ERROR_SUCCESS;
}

RegStatus XdgAutostartRegistry::regDeleteValue(HKey key, const std::string& valueName) {
    const OpenKey* open = find(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if (!(open->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (!isValidName(valueName)) return ERROR_FILE_NOT_FOUND;
    if (::unlink(entryPath(*open, valueName).c_str()) != 0) {
        // errno is saved before the comparisons so that it cannot change in between.
        const int error = errno;
        return error == ENOENT || error == ENOTDIR ? ERROR_FILE_NOT_FOUND : statusFor(error);
    }
    syncDirectory(open->directory);
    return ERROR_SUCCESS;
}

// erase returns the number removed, so an unknown or already closed handle gives
// ERROR_INVALID_HANDLE.
RegStatus XdgAutostartRegistry::regCloseKey(HKey key) { return open_.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE; }

}  // namespace sonivell::platform::linux_
