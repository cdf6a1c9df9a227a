#pragma once

#include <functional>
#include <string>

#include "platform/ShowRequests.h"
#include "platform/win32/Handles.h"

namespace sonivell::platform::win32 {

// Show requests through a message-only window that the running instance
// opens under a name made of the program's and the user's identity; a later
// start finds it by that name (FindWindowEx over the message-only windows),
// lets its process take the foreground (AllowSetForegroundWindow) and posts
// it a registered window message, which is the whole request. An instance
// without a window (--headless) does not listen, so a later start hears
// false, as on Linux.
class Win32ShowRequests final : public ShowRequests {
public:
    explicit Win32ShowRequests(std::string name = "Tarnwheel.Sonivell");
    ~Win32ShowRequests() override;
    Win32ShowRequests(const Win32ShowRequests&) = delete;
    Win32ShowRequests& operator=(const Win32ShowRequests&) = delete;

    // False when it listens already or the window cannot be made.
    bool listen(std::function<void()> onRequest) override;
    bool requestShow() override;

    // The window's procedure: a request arrived.
    void requested();

private:
    std::wstring title_;
    UniqueWindow window_;
    std::function<void()> onRequest_;
};

}  // namespace sonivell::platform::win32
