#include "desktop/mSysTray.h"

#include "desktop/cSysTray.h"

namespace sonivell::mSysTray {

using namespace platform;

WindowProc& savedWindowProc() {
    static WindowProc slot;
    return slot;
}

LResult TrayWindowProc::handle(Hwnd hWnd, UInt uMsg, WParam wParam, LParam lParam) {
    if (uMsg == kTrayCallbackMessage) {
        // The user data is a plain pointer: the control owns the window, so
        // it outlives every message the window receives.
        if (auto* control = reinterpret_cast<cSysTray*>(windows_.userData(hWnd))) control->TrayMessage(lParam, wParam);
    }
    // A copy, in case a handler above put the icon away meanwhile.
    const WindowProc previous = savedWindowProc();
    return windows_.callWindowProc(previous, hWnd, uMsg, wParam, lParam);
}

}  // namespace sonivell::mSysTray
