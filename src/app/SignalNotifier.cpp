/*
 * Carries Unix signals from an asynchronous handler to the Qt event loop through a nonblocking
 * socket pair. The static handler writes each signal number as one byte into one end, found
 * through a file-scope variable, and a QSocketNotifier on the other end calls readSignals.
 * readSignals then hands each byte to the callback on the loop's thread. The destructor restores
 * the default actions before it closes both ends.
 */
#include "app/SignalNotifier.h"

#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace sonivell {

namespace {
// Written by the signal handler; only async-signal-safe calls there.
volatile std::sig_atomic_t writeEnd = -1;
}  // namespace

SignalNotifier::SignalNotifier(std::initializer_list<int> signalNumbers, std::function<void(int)> onSignal,
                               QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)), signals_(signalNumbers) {
    // Without a socket pair no handler is installed, and installed() stays false.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_) != 0) return;
    writeEnd = fds_[0];
    notifier_ = new QSocketNotifier(fds_[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalNotifier::readSignals);

    struct sigaction action {};
    action.sa_handler = &SignalNotifier::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = true;
    // installed_ ends true only if every sigaction call succeeds, and one failure does not stop
    // the remaining signals from being installed.
    for (const int number : signals_) installed_ = ::sigaction(number, &action, nullptr) == 0 && installed_;
}

SignalNotifier::~SignalNotifier() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : signals_) ::sigaction(number, &action, nullptr);
    writeEnd = -1;
    for (const int fd : fds_) {
        if (fd >= 0) ::close(fd);
    }
}

void SignalNotifier::handle(int signalNumber) {
    // errno is saved and restored, since the write may change it under the interrupted code.
    const int savedErrno = errno;
    const int fd = writeEnd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void SignalNotifier::readSignals() {
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = ::read(fds_[1], bytes, sizeof bytes);
        // Both a drained nonblocking socket (read fails) and a closed one end the loop, after
        // every pending byte has been delivered.
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (onSignal_) onSignal_(bytes[i]);
        }
    }
}

}  // namespace sonivell
