#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/MessageWindows.h"

namespace sonivell::platform {
class MessageBoxes;
class EventLog;
}  // namespace sonivell::platform

namespace sonivell {

// A routed-message method: called before and/or after a window's own
// procedure. Setting bHandled in the before call keeps the message from the
// procedure and from the after call; lReturn becomes the procedure's result;
// lParamUser is the window's user value, changeable by the callback.
using RoutedMethod =
    std::function<void(bool bBefore, bool& bHandled, platform::LResult& lReturn, platform::Hwnd hWnd,
                       platform::UInt uMsg, platform::WParam wParam, platform::LParam lParam,
                       std::intptr_t& lParamUser)>;

// An object that receives routed messages.
class RouteOwner {
public:
    virtual ~RouteOwner() = default;
    // The owner's routed-message methods counted back from the last one it
    // declares: ordinal 1 is the last. Empty when there is no such method.
    [[nodiscard]] virtual RoutedMethod routedMethod(int ordinal) = 0;
};

// A set of messages: count 0 = empty, -1 = every message, 1..32 = the first
// count entries are in use (a slot holding 0 is free).
struct MessageFilter {
    static constexpr int MSG_ENTRIES = 32;
    std::int32_t count = 0;
    std::array<platform::UInt, MSG_ENTRIES> entries{};

    [[nodiscard]] bool matches(platform::UInt uMsg) const;
};

// The routing of one window.
struct RouteRecord {
    std::int32_t depth = 0;          // calls into priorProc now running for this window
    std::int32_t detachPending = 0;  // -1 once unsubclassed; the release waits for depth 0
    platform::Hwnd hWnd = 0;
    RouteOwner* owner = nullptr;  // not owned: the record never keeps its owner alive
    platform::WindowProc priorProc;
    RoutedMethod callback;
    MessageFilter beforeFilter;
    MessageFilter afterFilter;
    std::intptr_t userValue = 0;
    bool released = false;  // the forwarding has been taken off the window
};

// Hands chosen messages of a window to an owner's method, before or after the
// window's own procedure, by putting a forwarding procedure in its place.
// Errors are reported (log line and message box) and never thrown.
class MessageRouter {
public:
    static constexpr platform::UInt ALL_MESSAGES = 0xFFFFFFFF;
    // The when argument of the watch operations.
    static constexpr int MSG_BEFORE = 1;
    static constexpr int MSG_AFTER = 2;
    static constexpr int MSG_BEFORE_AND_AFTER = 3;

    // className names the component in error reports; defaultOwner receives
    // the messages of windows subclassed without an owner. Nothing is owned.
    MessageRouter(std::string className, RouteOwner& defaultOwner, platform::MessageWindows& windows,
                  platform::MessageBoxes& boxes, platform::EventLog& log);
    // Unsubclasses every window still registered.
    ~MessageRouter();
    MessageRouter(const MessageRouter&) = delete;
    MessageRouter& operator=(const MessageRouter&) = delete;

    // Routes the window to the owner's method number nOrdinal (owner none =
    // the default owner). False, with a report, when it cannot.
    bool sc_Subclass(platform::Hwnd hWnd, std::intptr_t lParamUser = 0, int nOrdinal = 1,
                     RouteOwner* oCallback = nullptr);
    // Stops routing at once; the window gets its own procedure back when the
    // outermost call into it returns (or with its next message).
    void sc_UnSubclass(platform::Hwnd hWnd);
    void sc_WatchMessage(platform::Hwnd hWnd, platform::UInt uMsg, int When = MSG_AFTER);
    void sc_UnwatchMessage(platform::Hwnd hWnd, platform::UInt uMsg, int When = MSG_AFTER);
    // Calls the window's own procedure, bypassing the routing; 0 when the
    // window is not routed.
    platform::LResult sc_ForwardMessage(platform::Hwnd hWnd, platform::UInt uMsg, platform::WParam wParam,
                                        platform::LParam lParam);
    [[nodiscard]] std::intptr_t sc_UserValue(platform::Hwnd hWnd);
    void sc_UserValue(platform::Hwnd hWnd, std::intptr_t value);
    void sc_ReleaseAll();

    // Inspection.
    [[nodiscard]] bool registryExists() const { return registry_.has_value(); }
    [[nodiscard]] std::size_t registeredCount() const { return registry_ ? registry_->size() : 0; }
    // The record of a registered window, without reporting; nullptr when none.
    [[nodiscard]] const RouteRecord* record(platform::Hwnd hWnd) const;

private:
    void zAddMsg(platform::UInt uMsg, MessageFilter& filter);
    void zDelMsg(platform::UInt uMsg, MessageFilter& filter);
    std::shared_ptr<RouteRecord> zMap_hWnd(platform::Hwnd hWnd);
    void zReportError(const std::string& routine, const std::string& message);
    RoutedMethod zFindCallback(RouteOwner& owner, int nOrdinal);

    std::string className_;
    RouteOwner& defaultOwner_;              // not owned
    platform::MessageWindows& windows_;     // not owned
    platform::MessageBoxes& boxes_;         // not owned
    platform::EventLog& log_;               // not owned
    // The routed windows (RouteRegistry). Absent until the first
    // sc_Subclass, dropped by sc_ReleaseAll.
    std::optional<std::map<platform::Hwnd, std::shared_ptr<RouteRecord>>> registry_;
};

}  // namespace sonivell
