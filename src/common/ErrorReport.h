#pragma once

#include <functional>
#include <string>

#include "platform/MessageBoxes.h"

namespace sonivell {

inline constexpr const char* kSupportAddress = "support@sonivell.app";

// The text of the "Application Error" report.
std::string errorReportText(const std::string& description, const std::string& location, int statementNumber);

// Runs the numbered statements of a guarded handler: a statement that throws
// is reported ("Application Error", the description, the handler's location
// and the statement number) and the handler goes on with the next one.
class ErrorReport {
public:
    ErrorReport(platform::MessageBoxes& boxes, std::string location);

    // Runs one statement; false when it failed and was reported.
    bool step(int statementNumber, const std::function<void()>& statement);
    // Evaluates the test of a conditional step. A failing test is reported
    // and counts as passed, so execution goes on into the governed branch.
    bool test(int statementNumber, const std::function<bool()>& condition);

    [[nodiscard]] const std::string& location() const { return location_; }
    [[nodiscard]] int reportCount() const { return reports_; }

private:
    void report(const std::string& description, int statementNumber);

    platform::MessageBoxes& boxes_;  // not owned
    std::string location_;
    int reports_ = 0;
};

}  // namespace sonivell
