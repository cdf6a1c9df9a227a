#include "platform/win32/Win32DesktopOpener.h"

#include <algorithm>

#include "platform/win32/WideText.h"

#include <windows.h>
#include <shellapi.h>

namespace sonivell::platform::win32 {

namespace {

bool open(const std::string& path, bool folder) {
    auto wide = toWide(path);
    if (!wide || wide->empty()) return false;
    // Explorer takes a path with forward slashes for a web address.
    std::replace(wide->begin(), wide->end(), L'/', L'\\');
    // A vanished file would otherwise reach the shell, which may offer to
    // look for a program on the Internet.
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder) return false;

    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = wide->c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

}  // namespace

bool Win32DesktopOpener::openFile(const std::string& path) { return open(path, false); }

bool Win32DesktopOpener::openFolder(const std::string& path) { return open(path, true); }

}  // namespace sonivell::platform::win32
