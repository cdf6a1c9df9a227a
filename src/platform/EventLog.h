#pragma once

#include <string>

namespace sonivell::platform {

// The application log (syslog on Linux).
class EventLog {
public:
    virtual ~EventLog() = default;
    virtual void writeError(const std::string& text) = 0;
};

}  // namespace sonivell::platform
