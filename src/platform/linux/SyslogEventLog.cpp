/*
 * Sends error text to syslog as "sonivell", tagged with the process id.
 */
#include "platform/linux/SyslogEventLog.h"

#include <syslog.h>

namespace sonivell::platform::linux_ {

SyslogEventLog::SyslogEventLog() { ::openlog("sonivell", LOG_PID, LOG_USER); }

SyslogEventLog::~SyslogEventLog() { ::closelog(); }

// The "%s" format keeps any percent signs in the text from being read as conversions.
void SyslogEventLog::writeError(const std::string& text) { ::syslog(LOG_ERR, "%s", text.c_str()); }

}  // namespace sonivell::platform::linux_
