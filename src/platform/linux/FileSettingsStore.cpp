/*
 * Stores per-user settings as text files of escaped key=value lines, with one folder per
 * application and one file per section under root_. Both read and write parse the whole file
 * through load. load streams the file in chunks, splits it into lines, decodes each line with
 * unescape and records everything it skipped. reportDropped sends a summary of those skips to the
 * log, once per distinct text. A write adds its key, writes every value to a temporary file, keeps
 * a damaged original aside, renames the temporary file over it and syncs the folder.
 */
#include "platform/linux/FileSettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/EventLog.h"

namespace sonivell::platform::linux_ {

namespace {

// Keeps each name to exactly one path component below root_. "../x" fails on its '/', "." and ".."
// fail on their own, and an empty name would leave no folder or file name.
bool validName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string errnoText(int error) { return std::strerror(error); }

// Creates each missing folder of path (0700: the settings are the user's own).
bool makeFolders(const std::string& path) {
    // Stops at each '/' after the first character and at the end of the path, so "/a/b" tries "/a"
    // and then "/a/b". EEXIST is accepted for every part, even one that exists as a file, so the
    // final stat checks that the whole path is a folder.
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        const std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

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

// Gives the file at path a second name, aside, replacing an older aside.
// A second link keeps the file under its own name until the new one
// replaces it; where links are not possible (a folder in its place, a file
// system without them) it is moved.
bool keepAsideAs(const std::string& path, const std::string& aside) {
    // A missing older aside (ENOENT) is not an error, nor is one that unlink refuses as a folder
    // or not permitted (EISDIR, EPERM); the link or rename then decides. Any other failure stops
    // before the file is touched.
    if (::unlink(aside.c_str()) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM) return false;
    if (::link(path.c_str(), aside.c_str()) == 0) return true;
    return ::rename(path.c_str(), aside.c_str()) == 0;
}

}  // namespace

FileSettingsStore::FileSettingsStore(std::string configRoot, platform::EventLog* log)
    : root_(std::move(configRoot)), log_(log) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::string FileSettingsStore::defaultConfigRoot() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr && home[0] != '\0' ? home : "/tmp") + "/.config";
}

std::string FileSettingsStore::filePath(std::string_view app, std::string_view section) const {
    return root_ + "/" + std::string(app) + "/" + std::string(section) + ".conf";
}

// key "a=b" becomes a\=b, and a value holding a line break stays on one line as \n. Escaping '#'
// keeps a key from starting a comment line. All other bytes pass unchanged.
std::string FileSettingsStore::escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\0': out += "\\0"; break;
            case '=': out += "\\="; break;
            case '#': out += "\\#"; break;
            default: out += c;
        }
    }
    return out;
}

// Fails on anything escape never produces: a raw NUL or line break, a lone backslash at the end,
// or a backslash before any other character. A raw '=' or '#' in a value is accepted as it is.
std::optional<std::string> FileSettingsStore::unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\0' || c == '\n') return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case '0': out += '\0'; break;
            case '=': out += '='; break;
            case '#': out += '#'; break;
            default: return std::nullopt;
        }
    }
    return out;
}

// A missing file or folder gives no values and no drops. Any other open failure, or a path that is
// not a regular file, gives Unreadable with one drop saying why. O_NONBLOCK stops a FIFO at the
// path from blocking the open, and fstat then rejects it.
FileSettingsStore::Loaded FileSettingsStore::load(const std::string& path) const {
    Loaded loaded;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return loaded;
        loaded.result = LoadResult::Unreadable;
        loaded.dropped.push_back("the file cannot be read (" + errnoText(errno) + ")");
        return loaded;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        loaded.result = LoadResult::Unreadable;
        loaded.dropped.push_back("it is not a file");
        return loaded;
    }
    loaded.result = LoadResult::Loaded;

    // Lines are taken one at a time as the file streams in, so an overlong
    // line is skipped without being held in memory.
    std::map<std::string, std::size_t, std::less<>> lineOfKey;
    std::size_t lineNumber = 0;
    const auto dropLine = [&](std::size_t number, const std::string& why) {
        loaded.dropped.push_back("line " + std::to_string(number) + " (" + why + ")");
    };
    // The scan steps over each escaped character and splits at the first bare '='. In a\=b=1 it
    // passes the escaped '=' at index 2 and splits at index 4, giving key "a=b" and value "1".
    const auto takeLine = [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // edited on another system
        if (line.empty() || line.front() == '#') return;
        std::size_t eq = std::string_view::npos;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\') {
                ++i;
            } else if (line[i] == '=') {
                eq = i;
                break;
            }
        }
        if (eq == std::string_view::npos) return dropLine(lineNumber, "no '=' in it");
        auto key = unescape(line.substr(0, eq));
        if (!key) return dropLine(lineNumber, "a NUL byte or a broken escape in its key");
        const std::string shownKey = "\"" + escape(key->substr(0, 40)) + "\"";
        auto value = unescape(line.substr(eq + 1));
        if (!value) return dropLine(lineNumber, "a NUL byte or a broken escape in the value of " + shownKey);
        const auto [at, first] = lineOfKey.try_emplace(*key, lineNumber);
        if (!first) {
            dropLine(at->second, shownKey + " again on line " + std::to_string(lineNumber) + ", which wins");
            at->second = lineNumber;
        }
        loaded.values[std::move(*key)] = std::move(*value);
    };

    std::string line;
    bool overlong = false;
    bool ended = false;
    bool cut = false;
    std::size_t total = 0;
    std::vector<char> chunk(64 * 1024);
    // EINTR retries the read and end of file ends the loop. A read error keeps the lines already
    // taken but sets cut, so the partial line after them is not used.
    while (!ended) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) loaded.dropped.push_back("the rest after byte " + std::to_string(total) +
                                                " (" + errnoText(errno) + ")");
            cut = n < 0;
            ended = true;
            break;
        }
        std::string_view data(chunk.data(), static_cast<std::size_t>(n));
        if (total + data.size() > kMaxFileLength) {
            data = data.substr(0, kMaxFileLength - total);
            loaded.dropped.push_back("everything after the first " + std::to_string(kMaxFileLength >> 20) + " MiB");
            ended = cut = true;
        }
        total += data.size();
        while (!data.empty()) {
            const std::size_t newline = data.find('\n');
            const std::string_view piece = data.substr(0, newline);
            // Once a line would pass kMaxLineLength, its buffer is freed and the rest of it is
            // discarded piece by piece until its line break, where it is reported instead of
            // taken. A line of exactly kMaxLineLength bytes is still taken.
            if (!overlong && line.size() + piece.size() > kMaxLineLength) {
                overlong = true;
                line.clear();
                line.shrink_to_fit();
            }
            if (!overlong) line.append(piece);
            if (newline == std::string_view::npos) break;
            data.remove_prefix(newline + 1);
            ++lineNumber;
            if (overlong) dropLine(lineNumber, "longer than " + std::to_string(kMaxLineLength >> 20) + " MiB");
            else takeLine(line);
            line.clear();
            overlong = false;
        }
    }
    ::close(fd);
    // The last line may lack its line break; one cut off by the limit or a
    // read error is not whole and is not taken.
    if (cut) return loaded;
    // Takes a last line that has no final line break. An empty remainder means the file ended with
    // a line break.
    if (overlong || !line.empty()) {
        ++lineNumber;
        if (overlong) dropLine(lineNumber, "longer than " + std::to_string(kMaxLineLength >> 20) + " MiB");
        else takeLine(line);
    }
    return loaded;
}

// Lists at most eight drops; eleven drops give the first eight and " and 3 more". The message is
// sent only if it differs from the last one sent for this path. A clean load forgets the path, so
// damage that returns is reported again.
void FileSettingsStore::reportDropped(const std::string& path, const Loaded& loaded) const {
    if (loaded.dropped.empty()) {
        lastReport_.erase(path);
        return;
    }
    constexpr std::size_t kListed = 8;
    std::string text = "Settings file " + path + ": skipped ";
    for (std::size_t i = 0; i < loaded.dropped.size() && i < kListed; ++i) {
        if (i > 0) text += ", ";
        text += loaded.dropped[i];
    }
    if (loaded.dropped.size() > kListed)
        text += " and " + std::to_string(loaded.dropped.size() - kListed) + " more";
    text += loaded.result == LoadResult::Loaded ? "; every other line was read" : "; using the defaults";
    auto& last = lastReport_[path];
    if (last == text) return;
    last = text;
    report(text);
}

std::string FileSettingsStore::read(std::string_view app, std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    if (!validName(app) || !validName(section)) return std::string(defaultValue);
    const std::string path = filePath(app, section);
    const Loaded loaded = load(path);
    reportDropped(path, loaded);
    const auto it = loaded.values.find(key);
    return it != loaded.values.end() ? it->second : std::string(defaultValue);
}

void FileSettingsStore::write(std::string_view app, std::string_view section, std::string_view key,
                              std::string_view value) {
    const auto fail = [&](const std::string& why) {
        throw SettingsWriteError("Could not save the setting \"" + std::string(key) + "\": " + why);
    };
    if (!validName(app) || !validName(section)) fail("invalid application or section name");
    // Checked against the same kMaxLineLength that load uses, so any line written here is read
    // back rather than dropped as overlong.
    if (escape(key).size() + 1 + escape(value).size() > kMaxLineLength) fail("the text is too long");

    const std::string folder = root_ + "/" + std::string(app);
    if (!makeFolders(folder)) fail(folder + ": " + errnoText(errno));
    const std::string path = filePath(app, section);

    // Loading first keeps every other key. Comment lines and skipped lines are not carried over,
    // and the ordered map rewrites the file in key order.
    Loaded loaded = load(path);
    reportDropped(path, loaded);
    loaded.values[std::string(key)] = std::string(value);

    std::string text = "# Sonivell settings, written by the program on every change.\n";
    for (const auto& [k, v] : loaded.values) text += escape(k) + "=" + escape(v) + "\n";

    // The temporary file sits in the same folder, so the rename below stays within one file
    // system. mkostemp fills in the XXXXXX.
    std::string temp = folder + "/." + std::string(section) + ".conf.XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) fail(folder + ": " + errnoText(errno));
    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // What could not be read is kept for the user, not overwritten. The
    // old file stays in place until the new one replaces it.
    const bool keepAside = ok && !loaded.dropped.empty();
    const std::string aside = path + ".bad";
    // The aside is made only once the new content is synced, and before the rename, which would
    // otherwise take away the damaged file's only name.
    if (keepAside && !keepAsideAs(path, aside)) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        fail(path + ": " + errnoText(error));
    }
    if (keepAside) {
        // The damaged text now lives in the aside, so a later damage to the rewritten file is
        // reported afresh.
        lastReport_.erase(path);
        report("Settings file " + path + " kept as " + aside + " before it was rewritten without what was skipped");
    }
    // The rename itself is durable only once the folder is synced.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Throws even though the new file is already in place under its name.
    if (dir < 0) fail(folder + ": " + errnoText(errno));
    ok = ::fsync(dir) == 0;
    error = errno;
    ::close(dir);
    if (!ok) fail(folder + ": " + errnoText(error));
}

void FileSettingsStore::report(const std::string& text) const {
    if (log_ != nullptr) log_->writeError(text);
}

}  // namespace sonivell::platform::linux_
