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

// A settings file is a few hundred bytes; anything far larger is not ours.
constexpr off_t kMaxFileSize = 1 << 20;

bool validName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string errnoText(int error) { return std::strerror(error); }

// Creates each missing folder of path (0700: the settings are the user's own).
bool makeFolders(const std::string& path) {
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

FileSettingsStore::LoadResult FileSettingsStore::load(const std::string& path, Values& values) const {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return LoadResult::Missing;
        report("Settings file " + path + " cannot be read (" + errnoText(errno) + "); using the defaults");
        return LoadResult::Damaged;
    }
    std::string data;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileSize;
    if (ok) {
        std::vector<char> chunk(4096);
        for (;;) {
            const ssize_t n = ::read(fd, chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || data.size() + static_cast<std::size_t>(n) > static_cast<std::size_t>(kMaxFileSize)) {
                ok = false;
                break;
            }
            if (n == 0) break;
            data.append(chunk.data(), static_cast<std::size_t>(n));
        }
    }
    ::close(fd);

    // Only a file that parses completely is taken: half of a damaged file
    // could restore values the user never chose.
    Values parsed;
    std::size_t start = 0;
    while (ok && start < data.size()) {
        std::size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        std::string_view line(data.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // edited on another system
        if (line.empty() || line.front() == '#') continue;
        std::size_t eq = std::string_view::npos;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\') {
                ++i;
            } else if (line[i] == '=') {
                eq = i;
                break;
            }
        }
        if (eq == std::string_view::npos) {
            ok = false;
            break;
        }
        auto key = unescape(line.substr(0, eq));
        auto value = unescape(line.substr(eq + 1));
        if (!key || !value) {
            ok = false;
            break;
        }
        parsed[std::move(*key)] = std::move(*value);
    }
    if (!ok) {
        report("Settings file " + path + " is damaged; using the defaults");
        return LoadResult::Damaged;
    }
    values = std::move(parsed);
    return LoadResult::Loaded;
}

std::string FileSettingsStore::read(std::string_view app, std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    if (!validName(app) || !validName(section)) return std::string(defaultValue);
    Values values;
    if (load(filePath(app, section), values) != LoadResult::Loaded) return std::string(defaultValue);
    const auto it = values.find(key);
    return it != values.end() ? it->second : std::string(defaultValue);
}

void FileSettingsStore::write(std::string_view app, std::string_view section, std::string_view key,
                              std::string_view value) {
    const auto fail = [&](const std::string& why) {
        throw SettingsWriteError("Could not save the setting \"" + std::string(key) + "\": " + why);
    };
    if (!validName(app) || !validName(section)) fail("invalid application or section name");

    const std::string folder = root_ + "/" + std::string(app);
    if (!makeFolders(folder)) fail(folder + ": " + errnoText(errno));
    const std::string path = filePath(app, section);

    Values values;
    if (load(path, values) == LoadResult::Damaged) {
        // Keep what was there for the user instead of overwriting it.
        const std::string aside = path + ".bad";
        if (::rename(path.c_str(), aside.c_str()) != 0) fail(path + ": " + errnoText(errno));
        report("Settings file " + path + " kept as " + aside);
    }
    values[std::string(key)] = std::string(value);

    std::string text = "# Sonivell settings, written by the program on every change.\n";
    for (const auto& [k, v] : values) text += escape(k) + "=" + escape(v) + "\n";

    std::string temp = folder + "/." + std::string(section) + ".conf.XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) fail(folder + ": " + errnoText(errno));
    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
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
    // The rename itself is durable only once the folder is synced.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
