#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/MessageWindows.h"

namespace sonivell::platform {

// The bookkeeping shared by the real and the simulated message windows:
// handles, procedures, user data and the delivery of posted messages. How a
// posted message travels to the GUI thread is left to the subclass.
class MessageWindowTable : public MessageWindows {
public:
    MessageWindowTable();

    Hwnd createWindow(const std::string& className, const std::string& windowName) override;
    bool destroyWindow(Hwnd hWnd) override;
    bool isWindow(Hwnd hWnd) const override;
    std::uint32_t windowThreadProcessId(Hwnd hWnd, std::uint32_t* processId) const override;
    std::uint32_t currentProcessId() const override;
    WindowProc setWindowProc(Hwnd hWnd, WindowProc proc) override;
    WindowProc windowProc(Hwnd hWnd) const override;
    std::intptr_t setUserData(Hwnd hWnd, std::intptr_t value) override;
    std::intptr_t userData(Hwnd hWnd) const override;
    bool postMessage(Hwnd hWnd, UInt msg, WParam wParam, LParam lParam) override;
    LResult sendMessage(Hwnd hWnd, UInt msg, WParam wParam, LParam lParam) override;
    LResult callWindowProc(const WindowProc& proc, Hwnd hWnd, UInt msg, WParam wParam, LParam lParam) override;

    [[nodiscard]] std::size_t windowCount() const { return windows_.size(); }

protected:
    struct PostedMessage {
        Hwnd hWnd;
        UInt msg;
        WParam wParam;
        LParam lParam;
    };

    // Carries a posted message to the GUI thread; called from any thread.
    virtual bool enqueue(const PostedMessage& message) = 0;
    // A handle for a new window, never one in use before; 0 when none can
    // be made. Here handles count up; a real system's windows bring their own.
    virtual Hwnd makeHandle();
    // The window is gone from the table: its handle may be released.
    virtual void releaseHandle(Hwnd hWnd);
    // Hands a posted message to its window's procedure on the GUI thread;
    // a message for a window that is gone is dropped.
    void deliver(const PostedMessage& message);
    // Gives a window another owner (the simulated platform uses it to model
    // a foreign window).
    void setOwner(Hwnd hWnd, std::uint32_t threadId, std::uint32_t processId);

private:
    struct Window {
        std::string className;
        std::string windowName;
        WindowProc proc;
        std::intptr_t userData = 0;
        std::uint32_t threadId = 0;
        std::uint32_t processId = 0;
    };

    Window* find(Hwnd hWnd);
    const Window* find(Hwnd hWnd) const;

    std::map<Hwnd, Window> windows_;
    Hwnd nextHandle_;
};

}  // namespace sonivell::platform
