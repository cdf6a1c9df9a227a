#pragma once

#include "platform/EventLog.h"

namespace sonivell::platform::linux_ {

// The application log: syslog(3), which journald keeps.
class SyslogEventLog final : public EventLog {
public:
    SyslogEventLog();
    ~SyslogEventLog() override;
    void writeError(const std::string& text) override;
};

}  // namespace sonivell::platform::linux_
