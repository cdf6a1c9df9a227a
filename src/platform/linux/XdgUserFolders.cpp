/*
 * Resolves the user's special folders from the home folder and user-dirs.dirs. specialFolderPath
 * finds the home folder, reads the named key through userDirectory, and falls back to the home
 * folder when the chosen path is not an existing directory. Nothing is cached, so each call reads
 * the environment and the file again.
 */
#include "platform/linux/XdgUserFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace sonivell::platform::linux_ {

namespace {

std::string homeDirectory() {
    // HOME wins when it is set and not empty; otherwise the password database entry of the real
    // user id is used.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return {};
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The value of NAME="..." in user-dirs.dirs: "$HOME/..." or an absolute
// path, in shell double quotes. "" when absent or of another form.
std::string userDirectory(const std::string& name, const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, like an unset one.
    const std::string file = (config && config[0] == '/' ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
    std::ifstream in(file);
    std::string result;
    for (std::string line; std::getline(in, line);) {
        const auto start = line.find_first_not_of(" \t");
        // Leading blanks are skipped, and the key must be followed directly by =" so that
        // "XDG_MUSIC_DIR =" does not match.
        if (start == std::string::npos || line.compare(start, name.size() + 2, name + "=\"") != 0) continue;
        const std::string quoted = line.substr(start + name.size() + 2);
        std::string value;
        bool closed = false;
        for (std::size_t i = 0; i < quoted.size(); ++i) {
            // A backslash takes the next character as it is; a backslash at the very end has
            // nothing to escape, and the line then has no closing quote.
            if (quoted[i] == '\\' && i + 1 < quoted.size()) {
                value += quoted[++i];
            } else if (quoted[i] == '"') {
                closed = true;
                break;
            } else {
                value += quoted[i];
            }
        }
        if (!closed) continue;
        // With home /home/a, "$HOME/Music" gives /home/a/Music, since substr(5) keeps the slash; a
        // relative value such as "Music" leaves result unchanged.
        if (value == "$HOME" || value.rfind("$HOME/", 0) == 0)
            result = home + value.substr(5);
        else if (!value.empty() && value.front() == '/')
            result = value;
        // The last assignment wins, as in the shell.
    }
    return result;
}

}  // namespace

std::optional<std::string> XdgUserFolders::specialFolderPath(int folderId) const {
    const std::string home = homeDirectory();
    if (home.empty()) return std::nullopt;
    std::string path;
    switch (folderId) {
        case CSIDL_DESKTOP:
            path = userDirectory("XDG_DESKTOP_DIR", home);
            // Other folders without a key get "", which isDirectory rejects, so they end at the
            // home folder.
            if (path.empty()) path = home + "/Desktop";
            break;
        case CSIDL_PERSONAL: path = userDirectory("XDG_DOCUMENTS_DIR", home); break;
        case CSIDL_MYMUSIC: path = userDirectory("XDG_MUSIC_DIR", home); break;
        case CSIDL_PROFILE: path = home; break;
        default: return std::nullopt;
    }
    // Trailing slashes are dropped from either result; a home that is not a directory yields
    // nullopt.
    if (isDirectory(path)) return withoutTrailingSlash(path);
    if (isDirectory(home)) return withoutTrailingSlash(home);
    return std::nullopt;
}

}  // namespace sonivell::platform::linux_
