#pragma once

#include <string>

#include "platform/EventLog.h"
#include "platform/win32/Handles.h"

namespace sonivell::platform::win32 {

// The application log: Windows' event log (the Application log), as errors
// of the event source named after the program. Registered for the object's
// life; without a source (the service is off) lines are dropped quietly:
// the log must never stop the program.
class Win32EventLog final : public EventLog {
public:
    explicit Win32EventLog(const std::string& source = "Sonivell");

    void writeError(const std::string& text) override;
    // False when the event log refused the source.
    [[nodiscard]] bool isOpen() const { return source_ != nullptr; }

private:
    UniqueEventSource source_;
};

}  // namespace sonivell::platform::win32
