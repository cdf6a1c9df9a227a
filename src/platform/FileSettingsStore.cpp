/*
 * Keeps each section of settings in its own text file. read() and write() both go through load(),
 * which streams the file in 64 KiB chunks, splits it into lines and hands each whole line to
 * takeLine, collecting values and a list of what was dropped. reportDropped() passes that list to
 * the log once per distinct damage, using lastReport_. write() loads the file, sets the one key
 * and renders every kept key again. The new text goes to a temporary file in the same folder,
 * which then replaces the old one.
 */
#include "platform/FileSettingsStore.h"

#include <vector>

#include "platform/EventLog.h"
#include "platform/SettingsFile.h"

namespace sonivell::platform {

namespace file = settings_file;

FileSettingsStore::FileSettingsStore(std::string configRoot, platform::EventLog* log)
    : root_(std::move(configRoot)), log_(log) {
    while (root_.size() > 1 && (root_.back() == '/' || root_.back() == file::kSeparator)) root_.pop_back();
}

std::string FileSettingsStore::defaultConfigRoot() { return file::defaultRoot(); }

std::string FileSettingsStore::filePath(std::string_view app, std::string_view section) const {
    return root_ + file::kSeparator + std::string(app) + file::kSeparator + std::string(section) + ".conf";
}

// '=' is escaped so the first unescaped '=' splits key from value, '#' so a key like "#x" is not
// read back as a comment, and line breaks so each entry stays on one line. For example "a=b"
// becomes "a\=b".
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

// Refuses a raw NUL or line break, a backslash at the end and any unknown escape, so "x\" and "\q"
// give nullopt while "a\=b" gives "a=b".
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

FileSettingsStore::Loaded FileSettingsStore::load(const std::string& path) const {
    Loaded loaded;
    file::Reader reader(path);
    // A missing file leaves result Missing, no values and nothing dropped, so write() sets nothing
    // aside.
    if (reader.state() == file::Reader::State::Missing) return loaded;
    // The one dropped entry makes write() keep the unreadable file aside before replacing it.
    if (reader.state() == file::Reader::State::Unreadable) {
        loaded.result = LoadResult::Unreadable;
        loaded.dropped.push_back(reader.why());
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
    const auto takeLine = [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // edited on another system
        if (line.empty() || line.front() == '#') return;
        std::size_t eq = std::string_view::npos;
        // A backslash skips the character after it, so "a\=b=c" splits at the second '=' into key
        // "a=b" and value "c".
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
        // At most 40 bytes of the key are shown in the log, escaped so that a line break cannot
        // split the log line.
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
    while (!ended) {
        const long long n = reader.read(chunk.data(), chunk.size());
        if (n <= 0) {
            if (n < 0) loaded.dropped.push_back("the rest after byte " + std::to_string(total) + " (" + reader.why() + ")");
            cut = n < 0;
            ended = true;
            break;
        }
        std::string_view data(chunk.data(), static_cast<std::size_t>(n));
        // total never exceeds kMaxFileLength, because the chunk that crosses it is clipped here.
        // cut then keeps the partial last line from being taken.
        if (total + data.size() > kMaxFileLength) {
            data = data.substr(0, kMaxFileLength - total);
            loaded.dropped.push_back("everything after the first " + std::to_string(kMaxFileLength >> 20) + " MiB");
            ended = cut = true;
        }
        total += data.size();
        while (!data.empty()) {
            const std::size_t newline = data.find('\n');
            const std::string_view piece = data.substr(0, newline);
            // Once a line passes the limit its buffer is freed and the rest of it is skipped up to
            // the next line break, where the drop is recorded. A line of exactly kMaxLineLength
            // bytes, counting a trailing '\r', is still taken.
            if (!overlong && line.size() + piece.size() > kMaxLineLength) {
                overlong = true;
                line.clear();
                line.shrink_to_fit();
            }
            if (!overlong) line.append(piece);
            if (newline == std::string_view::npos) break;
            data.remove_prefix(newline + 1);
            // Counted at each line break, so line numbers start at 1.
            ++lineNumber;
            if (overlong) dropLine(lineNumber, "longer than " + std::to_string(kMaxLineLength >> 20) + " MiB");
            else takeLine(line);
            line.clear();
            overlong = false;
        }
    }
    // The last line may lack its line break; one cut off by the limit or a
    // read error is not whole and is not taken.
    if (cut) return loaded;
    if (overlong || !line.empty()) {
        ++lineNumber;
        if (overlong) dropLine(lineNumber, "longer than " + std::to_string(kMaxLineLength >> 20) + " MiB");
        else takeLine(line);
    }
    return loaded;
}

// The message lists at most eight drops and counts the rest; ten drops show eight and then "and 2
// more". It is logged only when it differs from the last one for that path. A clean load clears
// the memory, so damage that returns later is logged again.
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
    // Only an unreadable file reaches this with something dropped and a result other than Loaded.
    text += loaded.result == LoadResult::Loaded ? "; every other line was read" : "; using the defaults";
    auto& last = lastReport_[path];
    if (last == text) return;
    last = text;
    report(text);
}

std::string FileSettingsStore::read(std::string_view app, std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    // Names that cannot be one plain file or folder name give the default instead of throwing.
    if (!file::isPlainName(app) || !file::isPlainName(section)) return std::string(defaultValue);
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
    if (!file::isPlainName(app) || !file::isPlainName(section)) fail("invalid application or section name");
    // The line would be the escaped key, '=' and the escaped value. This matches load()'s limit,
    // so it is refused before anything touches the disk.
    if (escape(key).size() + 1 + escape(value).size() > kMaxLineLength) fail("the text is too long");

    const std::string folder = root_ + file::kSeparator + std::string(app);
    std::string why;
    if (!file::makeFolders(folder, why)) fail(folder + ": " + why);
    const std::string path = filePath(app, section);

    Loaded loaded = load(path);
    reportDropped(path, loaded);
    // Unknown keys that load() read are written back with the rest; comments and dropped lines are
    // not.
    loaded.values[std::string(key)] = std::string(value);

    std::string text = "# Sonivell settings, written by the program on every change.\n";
    // The map renders keys in byte order, so the file comes out sorted whatever order the lines
    // had before.
    for (const auto& [k, v] : loaded.values) text += escape(k) + "=" + escape(v) + "\n";

    const std::string temporary = file::writeTemporary(folder, std::string(section) + ".conf", text, why);
    if (temporary.empty()) fail(folder + ": " + why);
    // What could not be read is kept for the user, not overwritten. The
    // old file stays in place until the new one replaces it.
    const bool keepAside = !loaded.dropped.empty();
    const std::string aside = path + ".bad";
    // When setting the old file aside fails, replace is not tried; the temporary file is discarded
    // and the old file stays where it was.
    if ((keepAside && !file::keepAside(path, aside, why)) || !file::replace(temporary, path, why)) {
        file::discard(temporary);
        fail(path + ": " + why);
    }
    if (keepAside) {
        // The rewritten file no longer holds the damage, so the memory is cleared and the same
        // text will be logged again if it reappears.
        lastReport_.erase(path);
        report("Settings file " + path + " kept as " + aside + " before it was rewritten without what was skipped");
    }
}

// Without a log, reports are dropped silently.
void FileSettingsStore::report(const std::string& text) const {
    if (log_ != nullptr) log_->writeError(text);
}

}  // namespace sonivell::platform
