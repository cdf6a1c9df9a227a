#pragma once

#include <string>

#include "platform/InstanceLock.h"

namespace sonivell::platform::linux_ {

// One instance per user: an exclusive flock(2) on a file in the user's
// runtime directory. The kernel drops the lock when the process ends, however
// it ends, so a crash never leaves a stale lock behind.
class LockFileInstanceLock final : public InstanceLock {
public:
    // The lock file; by default $XDG_RUNTIME_DIR/sonivell.lock, or a per-user
    // file in the temporary folder when there is no runtime directory.
    explicit LockFileInstanceLock(std::string path = defaultPath());
    ~LockFileInstanceLock() override;
    LockFileInstanceLock(const LockFileInstanceLock&) = delete;
    LockFileInstanceLock& operator=(const LockFileInstanceLock&) = delete;

    bool tryAcquire() override;

    static std::string defaultPath();

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace sonivell::platform::linux_
