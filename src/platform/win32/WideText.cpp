/*
 * Converts between UTF-8 and UTF-16 with MultiByteToWideChar and WideCharToMultiByte, which take
 * int lengths.
 */
#include "platform/win32/WideText.h"

#include <algorithm>

#include <windows.h>

namespace sonivell::platform::win32 {

std::optional<std::wstring> toWide(std::string_view utf8) {
    if (utf8.empty()) return std::wstring();
    // An embedded NUL is refused. A length above the int maximum cannot be passed to the API.
    if (utf8.find('\0') != std::string_view::npos || utf8.size() > 0x7FFFFFFF) return std::nullopt;
    const int size = static_cast<int>(utf8.size());
    // With MB_ERR_INVALID_CHARS, an invalid byte makes the call return 0, which gives nullopt.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring result(static_cast<std::size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, result.data(), n) != n) return std::nullopt;
    return result;
}

std::wstring toWideForDisplay(std::string_view utf8) {
    if (auto strict = toWide(utf8)) return *strict;
    // Without the flag, invalid bytes become U+FFFD. Each UTF-8 byte yields at most one UTF-16
    // unit, so size units are enough.
    const int size = static_cast<int>(std::min<std::size_t>(utf8.size(), 0x7FFFFFFF));
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, result.data(), size);
    result.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    // NULs are removed only after the conversion.
    std::erase(result, L'\0');
    return result;
}

std::string toUtf8(std::wstring_view utf16) {
    if (utf16.empty() || utf16.size() > 0x7FFFFFFF) return {};
    const int size = static_cast<int>(utf16.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string result(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, result.data(), n, nullptr, nullptr);
    return result;
}

std::string errorText(std::uint32_t code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
    if (text != nullptr) LocalFree(text);
    // For example, "Access is denied.\r\n" becomes "Access is denied".
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' ' || words.back() == L'.'))
        words.pop_back();
    // With no system text the result is, for example, "error 5".
    return words.empty() ? "error " + std::to_string(code) : toUtf8(words);
}

}  // namespace sonivell::platform::win32
