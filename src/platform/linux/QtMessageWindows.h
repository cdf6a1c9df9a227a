#pragma once

#include <memory>

#include "platform/MessageWindowTable.h"

class QObject;

namespace sonivell::platform::linux_ {

// Message windows whose posted messages travel as Qt events to the GUI
// thread, so a capture thread can post without touching anything else.
class QtMessageWindows final : public MessageWindowTable {
public:
    QtMessageWindows();
    ~QtMessageWindows() override;

protected:
    bool enqueue(const PostedMessage& message) override;

private:
    class Dispatcher;
    std::unique_ptr<Dispatcher> dispatcher_;
};

}  // namespace sonivell::platform::linux_
