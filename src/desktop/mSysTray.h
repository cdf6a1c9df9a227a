#pragma once

#include "platform/MessageWindows.h"

namespace sonivell {
class cSysTray;
}

namespace sonivell::mSysTray {

// The window procedure of a control window whose icon is in the tray: hands
// the tray's callback message to the control found in the window's user
// data, then passes every message on to the procedure it replaced.
class TrayWindowProc final : public platform::WindowProcedure {
public:
    explicit TrayWindowProc(platform::MessageWindows& windows) : windows_(windows) {}
    platform::LResult handle(platform::Hwnd hWnd, platform::UInt uMsg, platform::WParam wParam,
                             platform::LParam lParam) override;

private:
    platform::MessageWindows& windows_;  // not owned
};

// The procedure the control window had before the tray procedure was
// installed. One slot for the whole process.
platform::WindowProc& savedWindowProc();

}  // namespace sonivell::mSysTray
