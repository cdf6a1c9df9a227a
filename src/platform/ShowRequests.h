#pragma once

#include <functional>

namespace sonivell::platform {

// A later start of the program asks the running instance of the same user to
// bring its window forward. A request carries nothing else.
class ShowRequests {
public:
    virtual ~ShowRequests() = default;
    // The running instance: from now on each request from a later start by
    // the same user calls onRequest on the GUI thread, from the event loop.
    // False when no request can reach it (the program works on without).
    virtual bool listen(std::function<void()> onRequest) = 0;
    // A later start: asks the running instance to show its window. False when
    // none took the request. Returns at once; never waits for the window.
    virtual bool requestShow() = 0;
};

}  // namespace sonivell::platform
