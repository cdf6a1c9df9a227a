/*
 * Provides the POSIX side of settings files: where the configuration root lies, which names are a
 * single path component, a reader for an existing file, and the steps of a save. The save steps
 * report failures through a why string filled from strerror. makeFolders builds the folder chain.
 * writeTemporary writes and syncs a hidden file in that folder. keepAside gives the current file a
 * second name. replace renames the temporary over the target and syncs the folder. discard removes
 * a temporary that is not used.
 */
#include "platform/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sonivell::platform::settings_file {

namespace {

std::string errnoText(int error) { return std::strerror(error); }

// Loops because write may store fewer bytes than asked; EINTR retries, and any other error returns
// false with errno left for the caller.
bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// For example "/a/b" gives "/a", "/a" gives "/" and "b" gives ".".
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

const char kSeparator = '/';

// XDG_CONFIG_HOME is returned as is, but only when it is absolute; otherwise HOME plus "/.config",
// or "/tmp/.config" when HOME is unset or empty.
std::string defaultRoot() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr && home[0] != '\0' ? home : "/tmp") + "/.config";
}

bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

Reader::Reader(const std::string& path) {
    // O_NONBLOCK keeps open from waiting on a FIFO, which the fstat check below then refuses.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A missing file or folder is no error: the reader keeps its initial state and no reason
        // is set.
        if (errno == ENOENT || errno == ENOTDIR) return;
        state_ = State::Unreadable;
        why_ = "the file cannot be read (" + errnoText(errno) + ")";
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        state_ = State::Unreadable;
        why_ = "it is not a file";
        return;
    }
    state_ = State::Open;
    file_ = fd;
}

Reader::~Reader() {
    if (file_ >= 0) ::close(static_cast<int>(file_));
}

// Returns the byte count, 0 at end of file, or -1 when nothing is open or the read fails; only a
// failed read sets why_.
long long Reader::read(char* data, std::size_t count) {
    if (file_ < 0) return -1;
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(file_), data, count);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        why_ = errnoText(errno);
        return -1;
    }
}

bool makeFolders(const std::string& folder, std::string& why) {
    // 0700: the settings are the user's own.
    for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
        // Each prefix that ends before a '/' is made in turn, starting at 1 so the bare root is
        // skipped: "/a/b" makes "/a", then "/a/b".
        if (pos != folder.size() && folder[pos] != '/') continue;
        const std::string part = folder.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            why = errnoText(errno);
            return false;
        }
    }
    struct stat st {};
    // A file already at the last part passes mkdir with EEXIST, so this check is what refuses it;
    // an empty folder also fails here.
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    why = errnoText(ENOTDIR);
    return false;
}

std::string writeTemporary(const std::string& folder, const std::string& stem, const std::string& text,
                           std::string& why) {
    std::string temporary = folder + "/." + stem + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        why = errnoText(errno);
        return {};
    }
    // errno is saved before close so that a write or sync failure is what gets reported; a close
    // failure counts only when everything before it worked.
    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok) return temporary;
    ::unlink(temporary.c_str());
    why = errnoText(error);
    return {};
}

bool keepAside(const std::string& path, const std::string& aside, std::string& why) {
    // A second link keeps the file under its own name until the new one
    // replaces it; where links are not possible (a folder in its place, a
    // file system without them) it is moved.
    if ((::unlink(aside.c_str()) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM) ||
        (::link(path.c_str(), aside.c_str()) != 0 && ::rename(path.c_str(), aside.c_str()) != 0)) {
        why = errnoText(errno);
        return false;
    }
    return true;
}

bool replace(const std::string& temporary, const std::string& path, std::string& why) {
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        why = errnoText(errno);
        return false;
    }
    // The rename itself is durable only once the folder is synced.
    const int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        why = errnoText(errno);
        return false;
    }
    // If the rename succeeded but this sync fails, the new file is already in place even though
    // false is returned.
    const bool ok = ::fsync(dir) == 0;
    const int error = errno;
    ::close(dir);
    if (!ok) why = errnoText(error);
    return ok;
}

void discard(const std::string& temporary) { ::unlink(temporary.c_str()); }

}  // namespace sonivell::platform::settings_file
