#pragma once

// A recorder killed mid-file, as a power cut or `kill -9` would: the work
// runs in a child process, which says when it has got far enough; then it
// gets SIGKILL. POSIX only.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace sonivell::test {

struct KilledChild {
    bool forked = false;
    bool signalled = false;  // it said it was ready within a minute
    int status = 0;          // what waitpid gave

    [[nodiscard]] bool killedBySigkill() const { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }
};

// Runs `work` in a child process and kills it once it has called the
// function it is given (or after a minute). `work` must not return: a child
// whose work ends or fails leaves with _exit, never through the test's own
// exit handlers.
inline KilledChild RunThenKill(const std::function<void(const std::function<void()>& ready)>& work) {
    KilledChild result;
    int ready[2];
    if (::pipe(ready) != 0) return result;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return result;
    }
    if (child == 0) {
        ::close(ready[0]);
        work([&] {
            const char byte = 1;
            if (::write(ready[1], &byte, 1) != 1) ::_exit(4);
        });
        ::_exit(5);
    }
    result.forked = true;
    ::close(ready[1]);
    pollfd waitReady{ready[0], POLLIN, 0};
    result.signalled = ::poll(&waitReady, 1, 60000) == 1;
    ::kill(child, SIGKILL);
    ::waitpid(child, &result.status, 0);
    ::close(ready[0]);
    return result;
}

}  // namespace sonivell::test
