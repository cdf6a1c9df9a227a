/*
 * Resolves a numeric folder id to a UTF-8 path. The id selects a shell known folder, whose path is
 * used if it is an existing directory; otherwise the profile folder's path is used, with trailing
 * separators trimmed.
 */
#include "platform/win32/KnownFolders.h"

#include "platform/win32/WideText.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace sonivell::platform::win32 {

namespace {

std::optional<std::wstring> knownFolder(const KNOWNFOLDERID& id) {
    wchar_t* path = nullptr;
    std::optional<std::wstring> result;
    // The shell's string is copied out, then freed whether or not the call succeeded.
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path != nullptr) result = path;
    CoTaskMemFree(path);
    return result;
}

bool isDirectory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string withoutTrailingSeparator(std::wstring path) {
    // "C:\" stays a root.
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return toUtf8(path);
}

}  // namespace

std::optional<std::string> KnownFolders::specialFolderPath(int folderId) const {
    const KNOWNFOLDERID* id = nullptr;
    switch (folderId) {
        case 0x0000: id = &FOLDERID_Desktop; break;    // CSIDL_DESKTOP
        case 0x0005: id = &FOLDERID_Documents; break;  // CSIDL_PERSONAL
        case 0x000D: id = &FOLDERID_Music; break;      // CSIDL_MYMUSIC
        case 0x0028: id = &FOLDERID_Profile; break;    // CSIDL_PROFILE
        // Any other id yields nothing, with no fallback to the profile.
        default: return std::nullopt;
    }
    const auto profile = knownFolder(FOLDERID_Profile);
    if (const auto path = knownFolder(*id); path && isDirectory(*path)) return withoutTrailingSeparator(*path);
    if (profile && isDirectory(*profile)) return withoutTrailingSeparator(*profile);
    return std::nullopt;
}

}  // namespace sonivell::platform::win32
