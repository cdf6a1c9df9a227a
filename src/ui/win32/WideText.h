#pragma once

#include <string>
#include <string_view>

// Text is UTF-8 inside the program and UTF-16 at Windows' W functions:
// converted here, and nowhere else in the face. Invalid UTF-8 becomes the
// replacement character rather than vanishing.
namespace sonivell::win32 {

[[nodiscard]] std::wstring Widen(std::string_view text);
[[nodiscard]] std::string Narrow(std::wstring_view text);

}  // namespace sonivell::win32
