#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Our interfaces speak UTF-8; Windows' W functions speak UTF-16. Every
// conversion between the two goes through here.
namespace sonivell::platform::win32 {

// The UTF-16 form of a UTF-8 text. nullopt for bytes that are not UTF-8 or
// for a NUL inside: a path must never quietly name another file.
[[nodiscard]] std::optional<std::wstring> toWide(std::string_view utf8);
// For text shown to a person or written to a log: bytes that are not UTF-8
// become U+FFFD and NULs are left out, so nothing is lost silently.
[[nodiscard]] std::wstring toWideForDisplay(std::string_view utf8);
// The UTF-8 form of a UTF-16 text from the system (an unpaired surrogate
// becomes U+FFFD).
[[nodiscard]] std::string toUtf8(std::wstring_view utf16);
// The system's own words for an error code (GetLastError), in UTF-8,
// without the trailing line break; the number when it has none.
[[nodiscard]] std::string errorText(std::uint32_t code);

}  // namespace sonivell::platform::win32
