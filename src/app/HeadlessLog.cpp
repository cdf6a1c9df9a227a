#include "app/HeadlessLog.h"

#include <syslog.h>

#include <cstdio>

namespace sonivell {

HeadlessLog::HeadlessLog() { ::openlog("sonivell", LOG_PID, LOG_USER); }

HeadlessLog::~HeadlessLog() { ::closelog(); }

void HeadlessLog::info(const std::string& text) {
    ::syslog(LOG_INFO, "%s", text.c_str());
    std::fprintf(stderr, "sonivell: %s\n", text.c_str());
}

void HeadlessLog::writeError(const std::string& text) {
    ::syslog(LOG_ERR, "%s", text.c_str());
    std::fprintf(stderr, "sonivell: %s\n", text.c_str());
}

void HeadlessLog::show(const std::string& text, const std::string&, platform::MessageIcon) { writeError(text); }

}  // namespace sonivell
