/*
 * Deleters for the unique_ptr handle owners: each passes the void* it holds to the Win32 call that
 * releases that kind of handle, casting it where the call takes a typed handle.
 */
#include "platform/win32/Handles.h"

#include <windows.h>

namespace sonivell::platform::win32 {

void CloseHandleCall::operator()(void* handle) const noexcept { CloseHandle(handle); }
void RegCloseKeyCall::operator()(void* key) const noexcept { RegCloseKey(static_cast<HKEY>(key)); }
void DestroyWindowCall::operator()(void* window) const noexcept { DestroyWindow(static_cast<HWND>(window)); }
void DeregisterEventSourceCall::operator()(void* source) const noexcept { DeregisterEventSource(source); }

}  // namespace sonivell::platform::win32
