#include "platform/linux/QtMessageWindows.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace sonivell::platform::linux_ {

namespace {

const QEvent::Type kPostedMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

class QtMessageWindows::Dispatcher final : public QObject {
public:
    struct Event final : QEvent {
        explicit Event(const PostedMessage& m) : QEvent(kPostedMessageEvent), message(m) {}
        PostedMessage message;
    };

    explicit Dispatcher(QtMessageWindows& owner) : owner_(owner) {}

protected:
    void customEvent(QEvent* event) override {
        if (event->type() == kPostedMessageEvent) owner_.deliver(static_cast<Event*>(event)->message);
    }

private:
    QtMessageWindows& owner_;
};

QtMessageWindows::QtMessageWindows() : dispatcher_(std::make_unique<Dispatcher>(*this)) {}

// Destroying the dispatcher discards the events still queued for it.
QtMessageWindows::~QtMessageWindows() = default;

bool QtMessageWindows::enqueue(const PostedMessage& message) {
    QCoreApplication::postEvent(dispatcher_.get(), new Dispatcher::Event(message));
    return true;
}

}  // namespace sonivell::platform::linux_
