#pragma once

namespace sonivell::platform {

// Tells whether another instance of the program runs for the same user.
class InstanceLock {
public:
    virtual ~InstanceLock() = default;
    // Claims the user's instance slot for this process; false when another
    // running instance holds it. The claim ends with the process (or the object).
    [[nodiscard]] virtual bool tryAcquire() = 0;
};

}  // namespace sonivell::platform
