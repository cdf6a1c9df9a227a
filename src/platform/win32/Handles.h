#pragma once

#include <memory>

// Owners of the system's handles, each closed with its own call. The
// handles are kept as void* so that headers need no <windows.h>.
namespace sonivell::platform::win32 {

struct CloseHandleCall {
    void operator()(void* handle) const noexcept;  // CloseHandle
};
struct RegCloseKeyCall {
    void operator()(void* key) const noexcept;  // RegCloseKey
};
struct DestroyWindowCall {
    void operator()(void* window) const noexcept;  // DestroyWindow
};
struct DeregisterEventSourceCall {
    void operator()(void* source) const noexcept;  // DeregisterEventSource
};

using UniqueHandle = std::unique_ptr<void, CloseHandleCall>;
using UniqueKey = std::unique_ptr<void, RegCloseKeyCall>;
using UniqueWindow = std::unique_ptr<void, DestroyWindowCall>;
using UniqueEventSource = std::unique_ptr<void, DeregisterEventSourceCall>;

}  // namespace sonivell::platform::win32
