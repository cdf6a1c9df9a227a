#include "platform/linux/QtMessageWindows.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace sonivell::platform::linux_ {

namespace {

const QEvent::Type kPostedMessagesEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

class QtMessageWindows::Dispatcher final : public QObject {
public:
    explicit Dispatcher(QtMessageWindows& owner) : owner_(owner) {}

protected:
    void customEvent(QEvent* event) override {
        if (event->type() == kPostedMessagesEvent) owner_.drain();
    }

private:
    QtMessageWindows& owner_;
};

QtMessageWindows::QtMessageWindows() : dispatcher_(std::make_unique<Dispatcher>(*this)) {}

// Destroying the dispatcher discards its queued event; the messages go with
// the queue.
QtMessageWindows::~QtMessageWindows() = default;

bool QtMessageWindows::enqueue(const PostedMessage& message) {
    bool post = false;
    {
        const std::lock_guard lock(mutex_);
        pending_.push_back(message);
        post = !eventPosted_;
        eventPosted_ = true;
    }
    if (post) QCoreApplication::postEvent(dispatcher_.get(), new QEvent(kPostedMessagesEvent));
    return true;
}

void QtMessageWindows::drain() {
    {
        const std::lock_guard lock(mutex_);
        eventPosted_ = false;
    }
    for (;;) {
        PostedMessage message{};
        bool post = false;
        {
            const std::lock_guard lock(mutex_);
            if (pending_.empty()) return;
            message = pending_.front();
            pending_.pop_front();
            // A handler may run an event loop of its own (a message box): the
            // messages behind this one must reach it there, still in order.
            post = !pending_.empty() && !eventPosted_;
            if (post) eventPosted_ = true;
        }
        if (post) QCoreApplication::postEvent(dispatcher_.get(), new QEvent(kPostedMessagesEvent));
        deliver(message);
    }
}

}  // namespace sonivell::platform::linux_
