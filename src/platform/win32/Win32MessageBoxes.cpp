/*
 * Shows a blocking OK box with the text and caption converted for display. The box is owned by the
 * active window, or is task-modal when there is none. Only the exclamation icon is set; any other
 * icon value shows no icon.
 */
#include "platform/win32/Win32MessageBoxes.h"

#include "platform/win32/WideText.h"

#include <windows.h>

namespace sonivell::platform::win32 {

void Win32MessageBoxes::show(const std::string& text, const std::string& caption, MessageIcon icon) {
    const HWND owner = GetActiveWindow();
    const UINT style = MB_OK | MB_SETFOREGROUND | (owner == nullptr ? MB_TASKMODAL : 0) |
                       (icon == MessageIcon::Exclamation ? MB_ICONEXCLAMATION : 0);
    MessageBoxW(owner, toWideForDisplay(text).c_str(), toWideForDisplay(caption).c_str(), style);
}

}  // namespace sonivell::platform::win32
