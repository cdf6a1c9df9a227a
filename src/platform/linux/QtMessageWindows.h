#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "platform/MessageWindowTable.h"

class QObject;

namespace sonivell::platform::linux_ {

// Message windows whose posted messages travel to the GUI thread through
// Qt's event loop, so a capture thread can post without touching anything
// else. Messages wait in one queue of their own, in the order posted; a Qt
// event is posted only when none is already on its way, so a group of
// buffers handed back together costs one wake-up and one event, not one each.
class QtMessageWindows final : public MessageWindowTable {
public:
    QtMessageWindows();
    ~QtMessageWindows() override;

protected:
    bool enqueue(const PostedMessage& message) override;

private:
    class Dispatcher;
    // Delivers the queued messages, oldest first; GUI thread.
    void drain();

    std::unique_ptr<Dispatcher> dispatcher_;
    std::mutex mutex_;
    std::deque<PostedMessage> pending_;  // guarded by mutex_
    bool eventPosted_ = false;           // guarded by mutex_: a drain is on its way
};

}  // namespace sonivell::platform::linux_
