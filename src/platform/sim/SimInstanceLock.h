#pragma once

#include "platform/InstanceLock.h"

namespace sonivell::platform::sim {

// Another instance runs when the test says so.
class SimInstanceLock final : public InstanceLock {
public:
    bool tryAcquire() override { return !otherInstanceRunning; }
    bool otherInstanceRunning = false;
};

}  // namespace sonivell::platform::sim
