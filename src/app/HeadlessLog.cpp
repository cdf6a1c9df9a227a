/*
 * Sends each message both to the platform's system log and to standard error, prefixed "sonivell:
 * " and flushed at once. SystemLog is the platform part: on Windows it writes errors to the event
 * log and drops info lines, and elsewhere it keeps syslog open for the object's lifetime. A
 * message box becomes an error line, and its caption and icon are dropped.
 */
#include "app/HeadlessLog.h"

#include <cstdio>

#ifdef _WIN32
#include "platform/win32/Win32EventLog.h"
#else
#include <syslog.h>
#endif

namespace sonivell {

#ifdef _WIN32
class HeadlessLog::SystemLog {
public:
    void info(const std::string&) {}
    void error(const std::string& text) { log_.writeError(text); }

private:
    platform::win32::Win32EventLog log_;
};
#else
class HeadlessLog::SystemLog {
public:
    SystemLog() { ::openlog("sonivell", LOG_PID, LOG_USER); }
    ~SystemLog() { ::closelog(); }
    SystemLog(const SystemLog&) = delete;
    SystemLog& operator=(const SystemLog&) = delete;
    // The "%s" format keeps a '%' in the text from being read as a conversion.
    void info(const std::string& text) { ::syslog(LOG_INFO, "%s", text.c_str()); }
    void error(const std::string& text) { ::syslog(LOG_ERR, "%s", text.c_str()); }
};
#endif

HeadlessLog::HeadlessLog() : system_(std::make_unique<SystemLog>()) {}

HeadlessLog::~HeadlessLog() = default;

void HeadlessLog::info(const std::string& text) {
    system_->info(text);
    std::fprintf(stderr, "sonivell: %s\n", text.c_str());
    std::fflush(stderr);
}

void HeadlessLog::writeError(const std::string& text) {
    system_->error(text);
    std::fprintf(stderr, "sonivell: %s\n", text.c_str());
    std::fflush(stderr);
}

void HeadlessLog::show(const std::string& text, const std::string&, platform::MessageIcon) { writeError(text); }

}  // namespace sonivell
