#pragma once

#include <memory>
#include <string>

#include "platform/Types.h"

namespace sonivell::platform {

// A window procedure. Windows hold them through shared pointers so that a
// procedure replaced while it is still running stays alive until it returns.
class WindowProcedure {
public:
    virtual ~WindowProcedure() = default;
    virtual LResult handle(Hwnd hWnd, UInt msg, WParam wParam, LParam lParam) = 0;
};
using WindowProc = std::shared_ptr<WindowProcedure>;

// Hidden message windows: a handle with a replaceable window procedure and a
// user-data slot. Every call except postMessage belongs to the GUI thread.
class MessageWindows {
public:
    virtual ~MessageWindows() = default;

    // Creates a hidden window whose procedure answers every message with 0.
    // Returns 0 on failure.
    [[nodiscard]] virtual Hwnd createWindow(const std::string& className, const std::string& windowName) = 0;
    // Sends WM_DESTROY and WM_NCDESTROY through the current procedure, then
    // forgets the window; its pending posted messages are dropped. False for
    // an unknown handle.
    virtual bool destroyWindow(Hwnd hWnd) = 0;
    [[nodiscard]] virtual bool isWindow(Hwnd hWnd) const = 0;
    // Thread id of the window's owner (0 for an unknown handle); the owning
    // process id is stored through processId when it is not null.
    virtual std::uint32_t windowThreadProcessId(Hwnd hWnd, std::uint32_t* processId) const = 0;
    [[nodiscard]] virtual std::uint32_t currentProcessId() const = 0;

    // Installs a new procedure and returns the one it replaced; nullptr (and
    // nothing changed) for an unknown handle or an empty procedure.
    virtual WindowProc setWindowProc(Hwnd hWnd, WindowProc proc) = 0;
    [[nodiscard]] virtual WindowProc windowProc(Hwnd hWnd) const = 0;
    // Returns the previous user data; 0 for an unknown handle.
    virtual std::intptr_t setUserData(Hwnd hWnd, std::intptr_t value) = 0;
    [[nodiscard]] virtual std::intptr_t userData(Hwnd hWnd) const = 0;

    // Queues a message for the window; it is handed to the window's procedure
    // on the GUI thread by the event loop. Safe from any thread. False when
    // the message could not be queued.
    virtual bool postMessage(Hwnd hWnd, UInt msg, WParam wParam, LParam lParam) = 0;
    // Calls the window's procedure at once on the calling (GUI) thread.
    virtual LResult sendMessage(Hwnd hWnd, UInt msg, WParam wParam, LParam lParam) = 0;
    // Calls the given procedure; 0 when it is empty.
    virtual LResult callWindowProc(const WindowProc& proc, Hwnd hWnd, UInt msg, WParam wParam, LParam lParam) = 0;
};

}  // namespace sonivell::platform
