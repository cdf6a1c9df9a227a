#pragma once

// Include after our own headers: <windows.h> makes macros of names they use.
#include <windows.h>

namespace sonivell::platform::win32 {

// A message-only window (HWND_MESSAGE: never shown, never enumerated, but a
// target for posted messages and timers) of the class of that name, which
// is registered with the procedure the first time; owner goes into the
// window's user data for the procedure to find. nullptr on failure.
[[nodiscard]] HWND createMessageOnlyWindow(const wchar_t* className, WNDPROC procedure, void* owner,
                                           const wchar_t* title = L"");
// The same as a hidden top-level window: one that also hears the messages
// broadcast to all top-level windows ("TaskbarCreated" when Explorer
// restarts), which message-only windows never get.
[[nodiscard]] HWND createHiddenWindow(const wchar_t* className, WNDPROC procedure, void* owner,
                                      const wchar_t* title = L"");

}  // namespace sonivell::platform::win32
