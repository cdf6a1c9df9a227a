/*
 * Reports errors to the Windows event log under a source registered once in the constructor.
 */
#include "platform/win32/Win32EventLog.h"

#include "platform/win32/WideText.h"

#include <windows.h>

namespace sonivell::platform::win32 {

// A source name that is not UTF-8 leaves source_ empty, and writeError then does nothing.
Win32EventLog::Win32EventLog(const std::string& source) {
    if (const auto name = toWide(source)) source_.reset(RegisterEventSourceW(nullptr, name->c_str()));
}

void Win32EventLog::writeError(const std::string& text) {
    if (!source_) return;
    const std::wstring line = toWideForDisplay(text);
    const wchar_t* strings[] = {line.c_str()};
    ReportEventW(source_.get(), EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 1, 0, strings, nullptr);
}

}  // namespace sonivell::platform::win32
