/*
 * Creates a window of a named class and registers the class on first use. The window is either
 * message-only under HWND_MESSAGE or a zero-sized hidden top-level tool window, and the owner
 * pointer goes into its user data.
 */
#include "platform/win32/MessageOnlyWindow.h"

namespace sonivell::platform::win32 {

namespace {

HWND createWindow(const wchar_t* className, WNDPROC procedure, void* owner, const wchar_t* title, HWND parent) {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = module;
    windowClass.lpszClassName = className;
    // Every later window of the class finds it registered already.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
    // Without a parent it is an unshown popup tool window of zero size; under HWND_MESSAGE no
    // styles are needed.
    const HWND window = CreateWindowExW(parent == nullptr ? WS_EX_TOOLWINDOW : 0, className, title,
                                        parent == nullptr ? WS_POPUP : 0, 0, 0, 0, 0, parent, nullptr, module, nullptr);
    // The owner is stored only after CreateWindowExW returns, so messages sent during creation
    // find the user data still 0.
    if (window != nullptr) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    return window;
}

}  // namespace

HWND createMessageOnlyWindow(const wchar_t* className, WNDPROC procedure, void* owner, const wchar_t* title) {
    return createWindow(className, procedure, owner, title, HWND_MESSAGE);
}

HWND createHiddenWindow(const wchar_t* className, WNDPROC procedure, void* owner, const wchar_t* title) {
    return createWindow(className, procedure, owner, title, nullptr);
}

}  // namespace sonivell::platform::win32
