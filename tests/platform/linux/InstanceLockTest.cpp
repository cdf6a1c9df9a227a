/*
 * Checks the lock-file instance lock across processes. A child takes the lock and reports over a
 * pipe, the parent must then fail to acquire it, and once the child is killed and reaped the lock
 * becomes free. A lock path in a missing folder still lets the program start.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <csignal>
#include <sys/wait.h>

#include "platform/linux/LockFileInstanceLock.h"

using sonivell::platform::linux_::LockFileInstanceLock;

namespace {

std::string tempLockPath() {
    char dir[] = "/tmp/sonivell-lock-XXXXXX";
    return std::string(::mkdtemp(dir)) + "/instance.lock";
}

// The claims within one process: tests/platform/InstanceContractTest.cpp.

TEST(InstanceLock, aLockHeldByAnotherProcessIsSeenAndReleasedWhenItDies) {
    const std::string path = tempLockPath();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        LockFileInstanceLock lock(path);
        // The child writes '1' or '0' and then sleeps in pause(), holding the lock until it is
        // killed.
        const char ok = lock.tryAcquire() ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    LockFileInstanceLock mine(path);
    EXPECT_FALSE(mine.tryAcquire());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(mine.tryAcquire());
}

TEST(InstanceLock, anUnusableLockFileDoesNotStopTheProgram) {
    LockFileInstanceLock lock("/nonexistent-folder/instance.lock");
    EXPECT_TRUE(lock.tryAcquire());
}

}  // namespace
