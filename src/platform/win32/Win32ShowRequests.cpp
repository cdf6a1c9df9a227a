/*
 * Lets a second start of the program ask the running one to show itself. The running instance
 * creates a message-only window titled with a name plus the user's SID. requestsProcedure calls
 * requested, which runs the listener's callback, when the registered message arrives. requestShow
 * finds that window by class and title, lets its process take the foreground, and posts the
 * message.
 */
#include "platform/win32/Win32ShowRequests.h"

#include "platform/win32/UserIdentity.h"
#include "platform/win32/WideText.h"

#include "platform/win32/MessageOnlyWindow.h"

namespace sonivell::platform::win32 {

namespace {

constexpr wchar_t kClassName[] = L"SonivellShowRequests";

// The same number in every process of the session.
UINT showMessage() {
    // Registered once per process; 0 means registration failed, and every path then gives up or
    // ignores the message.
    static const UINT message = RegisterWindowMessageW(L"Tarnwheel.Sonivell.ShowWindow");
    return message;
}

LRESULT CALLBACK requestsProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != 0 && message == showMessage()) {
        if (auto* owner = reinterpret_cast<Win32ShowRequests*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            owner->requested();
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

Win32ShowRequests::Win32ShowRequests(std::string name)
    : title_(toWide(name + "." + currentUserSid()).value_or(std::wstring())) {}

Win32ShowRequests::~Win32ShowRequests() {
    // The user data is cleared before window_ is released, so a message arriving meanwhile does
    // not reach this object.
    if (window_) SetWindowLongPtrW(static_cast<HWND>(window_.get()), GWLP_USERDATA, 0);
}

bool Win32ShowRequests::listen(std::function<void()> onRequest) {
    // Listening happens only once per object.
    if (window_ || title_.empty() || showMessage() == 0) return false;
    const HWND window = createMessageOnlyWindow(kClassName, &requestsProcedure, this, title_.c_str());
    if (window == nullptr) return false;
    onRequest_ = std::move(onRequest);
    window_.reset(window);
    return true;
}

void Win32ShowRequests::requested() {
    if (onRequest_) onRequest_();
}

bool Win32ShowRequests::requestShow() {
    if (title_.empty() || showMessage() == 0) return false;
    const HWND running = FindWindowExW(HWND_MESSAGE, nullptr, kClassName, title_.c_str());
    if (running == nullptr) return false;
    // Windows lets a process take the foreground only when the one that
    // has it allows; the later start has it, having just been launched.
    DWORD process = 0;
    GetWindowThreadProcessId(running, &process);
    // When the owning process is not known, foreground permission is skipped, but the message is
    // still posted.
    if (process != 0) AllowSetForegroundWindow(process);
    return PostMessageW(running, showMessage(), 0, 0) != 0;
}

}  // namespace sonivell::platform::win32
