/*
 * Collects the error texts the program writes to the event log, in arrival order, so tests can
 * read or clear them.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/EventLog.h"

namespace sonivell::platform::sim {

class SimEventLog final : public EventLog {
public:
    void writeError(const std::string& text) override { errors_.push_back(text); }
    [[nodiscard]] const std::vector<std::string>& errors() const { return errors_; }
    void clear() { errors_.clear(); }

private:
    std::vector<std::string> errors_;
};

}  // namespace sonivell::platform::sim
