#pragma once

#include "platform/MessageWindowTable.h"

namespace sonivell::platform::win32 {

// Message windows that are real message-only windows (HWND_MESSAGE): a
// window's handle is its HWND, so the system itself can post to it (wave-in
// announces its buffers with MM_WIM_DATA to the notification window), and a
// posted message travels through the thread's own message queue.
// Application messages (WM_USER and up) and wave-in's are handed to the
// window's procedure; the system's own go to DefWindowProc.
class Win32MessageWindows final : public MessageWindowTable {
public:
    Win32MessageWindows();
    ~Win32MessageWindows() override;
    Win32MessageWindows(const Win32MessageWindows&) = delete;
    Win32MessageWindows& operator=(const Win32MessageWindows&) = delete;

    // The window procedure of every window of this kind; forwards to the
    // owner kept in the window's user data.
    static std::intptr_t handleMessage(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

protected:
    bool enqueue(const PostedMessage& message) override;
    Hwnd makeHandle() override;
    void releaseHandle(Hwnd hWnd) override;
};

}  // namespace sonivell::platform::win32
