#pragma once

#include <memory>
#include <string>

#include "platform/EventLog.h"
#include "platform/MessageBoxes.h"

namespace sonivell {

// Where a recorder without a window tells what it does: the system log
// (the journal; Windows' event log, errors only) and standard error, each
// line once. A message box's text
// goes there too, and nobody has to close it.
class HeadlessLog final : public platform::EventLog, public platform::MessageBoxes {
public:
    HeadlessLog();
    ~HeadlessLog() override;
    HeadlessLog(const HeadlessLog&) = delete;
    HeadlessLog& operator=(const HeadlessLog&) = delete;

    void info(const std::string& text);
    void writeError(const std::string& text) override;
    void show(const std::string& text, const std::string& caption, platform::MessageIcon icon) override;

private:
    class SystemLog;  // the platform's own
    std::unique_ptr<SystemLog> system_;
};

}  // namespace sonivell
