/*
 * Reads the process token's user SID and converts it to its string form. Every failure returns an
 * empty string.
 */
#include "platform/win32/UserIdentity.h"

#include <vector>

#include "platform/win32/Handles.h"
#include "platform/win32/WideText.h"

#include <windows.h>
#include <sddl.h>

namespace sonivell::platform::win32 {

std::string currentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    const UniqueHandle owned(token);
    DWORD size = 0;
    // This first call only learns the buffer's size; when it reports no size, the result is "".
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
    std::string sid = toUtf8(text);
    // ConvertSidToStringSidW allocates the text; it is freed after the copy to UTF-8.
    LocalFree(text);
    return sid;
}

}  // namespace sonivell::platform::win32
