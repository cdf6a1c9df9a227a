/*
 * Builds the text of freedesktop desktop entries: isRepresentable screens names and paths,
 * quoteExecArgument turns a path into one Exec argument, escapeValue makes any value fit on one
 * key line, and autostartEntry and hiddenEntry assemble whole entries from them. The functions
 * keep no state.
 */
#include "platform/linux/XdgDesktopEntry.h"

#include <cstdint>

namespace sonivell::platform::linux_::XdgDesktopEntry {

bool isRepresentable(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        // One byte of ASCII: control characters other than tab, newline and carriage return are
        // refused, and so is DEL.
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return false;
            length = 1;
        } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
            // Lead bytes C0 and C1 fail the test above, since they could only start overlong
            // two-byte forms.
            length = 2;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
        } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
            length = 4;
        } else {
            return false;
        }
        // A sequence cut short by the end of the text fails.
        if (i + length > text.size()) return false;
        // The lead byte keeps 7 - length payload bits: for length 3, 0x7F >> 3 = 0x0F keeps four
        // bits, and two continuation bytes add six each, 16 bits in all.
        std::uint32_t code = length == 1 ? c : (c & (0x7F >> length));
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point.
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::string quoteExecArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        // Example: a"b becomes "a\"b", and 50% becomes "50%%".
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string escapeValue(const std::string& value) {
    std::string escaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
            case '\\': escaped += "\\\\"; break;
            case '\n': escaped += "\\n"; break;
            case '\t': escaped += "\\t"; break;
            case '\r': escaped += "\\r"; break;
            // Only a space at the very start becomes \s, so it is not taken as blank space after
            // the =; later spaces pass unchanged.
            case ' ': escaped += i == 0 ? "\\s" : " "; break;
            default: escaped += c;
        }
    }
    return escaped;
}

// Exec gets the quoted path escaped a second time, so each backslash from quoting doubles: the
// path $x becomes "\$x" and then "\\$x" in the file.
std::string autostartEntry(const std::string& name, const std::string& programPath) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + escapeValue(name) + "\n"
           "Exec=" + escapeValue(quoteExecArgument(programPath)) + "\n"
           "Terminal=false\n";
}

std::string hiddenEntry(const std::string& name) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + escapeValue(name) + "\n"
           "Hidden=true\n";
}

}  // namespace sonivell::platform::linux_::XdgDesktopEntry
