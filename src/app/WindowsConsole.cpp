/*
 * Decides at construction where console text goes, then writes it. Standard handles that already
 * lead somewhere are kept; otherwise the parent process's console is attached, and both the
 * standard handles and the C library's stdout and stderr are pointed at it. Text goes as UTF-16 to
 * a console and as unchanged UTF-8 bytes to a pipe or file.
 */
#include "app/WindowsConsole.h"

#include <cstdio>

#include "platform/win32/WideText.h"

#include <windows.h>

namespace sonivell {

namespace {

bool leadsSomewhere(HANDLE handle) {
    // A handle counts only if it is set, valid and of a known file type.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void write(DWORD which, const std::string& text) {
    const HANDLE handle = GetStdHandle(which);
    if (!leadsSomewhere(handle) || text.empty()) return;
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(handle, &mode)) {
        // A console shows UTF-16 whatever its code page.
        const std::wstring wide = platform::win32::toWideForDisplay(text);
        WriteConsoleW(handle, wide.c_str(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
        WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);  // UTF-8 into a pipe or file
    }
}

}  // namespace

WindowsConsole::WindowsConsole() {
    if (leadsSomewhere(GetStdHandle(STD_OUTPUT_HANDLE)) || leadsSomewhere(GetStdHandle(STD_ERROR_HANDLE))) {
        DWORD mode = 0;
        // With handles that already lead somewhere, the program counts as attached only if stdout
        // is a console or the process has a console window.
        attached_ = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0 || GetConsoleWindow() != nullptr;
        return;
    }
    // Without a parent console (started from the desktop) nothing is attached, and writes go
    // nowhere.
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    attached_ = true;
    const auto open = [](const wchar_t* name) {
        return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    };
    // New CONOUT$ handles replace the standard ones, which led nowhere before the attach.
    SetStdHandle(STD_OUTPUT_HANDLE, open(L"CONOUT$"));
    SetStdHandle(STD_ERROR_HANDLE, open(L"CONOUT$"));
    // What the shared code prints with the C library goes there too.
    (void)_wfreopen(L"CONOUT$", L"w", stdout);
    (void)_wfreopen(L"CONOUT$", L"w", stderr);
}

WindowsConsole::~WindowsConsole() = default;

void WindowsConsole::out(const std::string& text) const { write(STD_OUTPUT_HANDLE, text); }
void WindowsConsole::err(const std::string& text) const { write(STD_ERROR_HANDLE, text); }

}  // namespace sonivell
