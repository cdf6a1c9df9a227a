#pragma once

#include <QObject>

#include <functional>
#include <initializer_list>
#include <vector>

class QSocketNotifier;

namespace sonivell {

// Turns Unix signals (SIGTERM, SIGINT) into a call on the GUI thread: the
// handler only writes the signal number into a socket pair, and the event
// loop reads it from there, so the callback may do anything. Nested event
// loops (an open message box) deliver it too. One instance per process.
class SignalNotifier final : public QObject {
public:
    SignalNotifier(std::initializer_list<int> signalNumbers, std::function<void(int)> onSignal,
                   QObject* parent = nullptr);
    // Gives the signals their default meaning back.
    ~SignalNotifier() override;
    SignalNotifier(const SignalNotifier&) = delete;
    SignalNotifier& operator=(const SignalNotifier&) = delete;

    [[nodiscard]] bool installed() const { return installed_; }

private:
    static void handle(int signalNumber);
    void readSignals();

    std::function<void(int)> onSignal_;
    std::vector<int> signals_;
    int fds_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;  // owned through the Qt parent
    bool installed_ = false;
};

}  // namespace sonivell
