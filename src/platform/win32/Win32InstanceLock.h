#pragma once

#include <string>

#include "platform/InstanceLock.h"
#include "platform/win32/Handles.h"

namespace sonivell::platform::win32 {

// One instance per user: a named mutex in the session's namespace
// ("Local\<name>.<the user's SID>"). Holding a handle to it is the claim;
// the system closes the handle when the process ends, however it ends, so
// a crash leaves nothing behind.
class Win32InstanceLock final : public InstanceLock {
public:
    explicit Win32InstanceLock(std::string name = "Tarnwheel.Sonivell");

    // A mutex that cannot be made (no user identity, the name taken by
    // another kind of object) does not stop the program: true.
    bool tryAcquire() override;

    [[nodiscard]] const std::string& objectName() const { return objectName_; }

private:
    std::string objectName_;
    UniqueHandle mutex_;
};

}  // namespace sonivell::platform::win32
