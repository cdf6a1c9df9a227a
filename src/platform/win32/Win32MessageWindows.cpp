/*
 * Backs the message window table with real message-only windows. makeHandle creates one window per
 * handle with this table in its user data, enqueue posts to it with PostMessageW, and
 * releaseHandle clears the user data before destroying it. Incoming messages reach handleMessage,
 * which passes application and wave-in messages to the owner's deliver and hands the rest to
 * DefWindowProcW.
 */
#include "platform/win32/Win32MessageWindows.h"

#include "platform/win32/MessageOnlyWindow.h"

namespace sonivell::platform::win32 {

namespace {

constexpr wchar_t kClassName[] = L"SonivellMessageWindow";

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Win32MessageWindows::handleMessage(window, message, wParam, lParam);
}

// Messages that belong to the window's procedure rather than to the system.
bool isOurs(UINT message) { return message >= WM_USER || (message >= MM_WIM_OPEN && message <= MM_WIM_DATA); }

}  // namespace

Win32MessageWindows::Win32MessageWindows() = default;

Win32MessageWindows::~Win32MessageWindows() = default;

std::intptr_t Win32MessageWindows::handleMessage(void* window, unsigned message, std::uintptr_t wParam,
                                                 std::intptr_t lParam) {
    const auto hwnd = static_cast<HWND>(window);
    auto* owner = reinterpret_cast<Win32MessageWindows*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // A window whose user data is not set gets only default handling, so nothing reaches deliver
    // without an owner.
    if (owner == nullptr || !isOurs(message)) return DefWindowProcW(hwnd, message, wParam, lParam);
    owner->deliver({reinterpret_cast<Hwnd>(hwnd), message, wParam, lParam});
    return 0;
}

bool Win32MessageWindows::enqueue(const PostedMessage& message) {
    return PostMessageW(reinterpret_cast<HWND>(message.hWnd), message.msg, message.wParam, message.lParam) != 0;
}

Hwnd Win32MessageWindows::makeHandle() {
    return reinterpret_cast<Hwnd>(createMessageOnlyWindow(kClassName, &windowProcedure, this));
}

void Win32MessageWindows::releaseHandle(Hwnd hWnd) {
    const auto window = reinterpret_cast<HWND>(hWnd);
    // Cleared before DestroyWindow, so messages sent during destruction no longer reach the owner.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

}  // namespace sonivell::platform::win32
