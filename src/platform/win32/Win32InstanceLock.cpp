/*
 * Claims a per-user named mutex. The first process to create it keeps the handle; a later one
 * finds it already existing, closes its own handle and reports the claim taken.
 */
#include "platform/win32/Win32InstanceLock.h"

#include "platform/win32/UserIdentity.h"
#include "platform/win32/WideText.h"

#include <windows.h>

namespace sonivell::platform::win32 {

Win32InstanceLock::Win32InstanceLock(std::string name) : objectName_("Local\\" + name + "." + currentUserSid()) {}

bool Win32InstanceLock::tryAcquire() {
    // Repeated calls by the holder succeed without making a second handle.
    if (mutex_) return true;
    const auto wide = toWide(objectName_);
    // A name that will not convert lets the program run, like the other failures to make the
    // mutex.
    if (!wide) return true;
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, wide->c_str());
    const DWORD error = GetLastError();
    if (mutex == nullptr) return error != ERROR_ACCESS_DENIED;  // denied: someone holds it
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    mutex_.reset(mutex);
    return true;
}

}  // namespace sonivell::platform::win32
