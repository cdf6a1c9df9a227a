/*
 * Allows one instance per user by holding an exclusive, non-blocking flock on a lock file for the
 * object's lifetime. tryAcquire takes the lock once, and the destructor's close releases it.
 */
#include "platform/linux/LockFileInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace sonivell::platform::linux_ {

LockFileInstanceLock::LockFileInstanceLock(std::string path) : path_(std::move(path)) {}

LockFileInstanceLock::~LockFileInstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::string LockFileInstanceLock::defaultPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return std::string(runtime) + "/sonivell.lock";
    return "/tmp/sonivell-" + std::to_string(::getuid()) + ".lock";
}

bool LockFileInstanceLock::tryAcquire() {
    if (fd_ >= 0) return true;
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Without a lock file we cannot tell; running is better than refusing to.
    if (fd < 0) return true;
    // Only EWOULDBLOCK, meaning another process holds the lock, refuses the start; any other flock
    // error lets it run.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return !held;
    }
    fd_ = fd;
    return true;
}

}  // namespace sonivell::platform::linux_
