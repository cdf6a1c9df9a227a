/*
 * Turns a caption into its access-key form and back into a plain name. WithAccessKey doubles
 * ampersands and marks one letter; NameFromCaption undoes both and trims the result.
 */
#include "form/Accessibility.h"

#include <cctype>

namespace sonivell::form {

std::string WithAccessKey(std::string_view caption, char key) {
    std::string marked;
    bool placed = false;
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    for (const char c : caption) {
        if (c == '&') {
            marked += "&&";
            continue;
        }
        // With 'd', "Device:" gives "&Device:", and only the first match is marked. A key of '&'
        // is never marked, since every '&' is doubled above and skipped.
        if (!placed && lower(c) == lower(key)) {
            marked += '&';
            placed = true;
        }
        marked += c;
    }
    return marked;
}

std::string NameFromCaption(std::string_view caption) {
    std::string name;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // "&&" is a written ampersand; a single one marks the key.
        if (caption[i] == '&') {
            // A lone '&' is dropped and the letter after it kept; a single '&' at the very end is
            // dropped too.
            if (i + 1 < caption.size() && caption[i + 1] == '&') name += caption[++i];
            continue;
        }
        name += caption[i];
    }
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!name.empty() && isSpace(name.back())) name.pop_back();
    // Only one closing colon goes, with spaces trimmed on both sides of it, so " Volume : " gives
    // "Volume".
    if (!name.empty() && name.back() == ':') name.pop_back();
    while (!name.empty() && isSpace(name.back())) name.pop_back();
    std::size_t first = 0;
    while (first < name.size() && isSpace(name[first])) ++first;
    return name.substr(first);
}

}  // namespace sonivell::form
