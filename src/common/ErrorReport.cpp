/*
 * Runs a handler's statements one by one behind catch-all guards: any exception a statement throws
 * becomes a counted exclamation message box built by errorReportText, and test runs its condition
 * through step.
 */
#include "common/ErrorReport.h"

#include <exception>

namespace sonivell {

std::string errorReportText(const std::string& description, const std::string& location, int statementNumber) {
    // The location is followed directly by "at line", so any separator must be part of the
    // location.
    return description + "\r\n" + location + "at line " + std::to_string(statementNumber) + "\r\r" +
           "Please email screenshot of this message to " + kSupportAddress;
}

ErrorReport::ErrorReport(platform::MessageBoxes& boxes, std::string location)
    : boxes_(boxes), location_(std::move(location)) {}

bool ErrorReport::step(int statementNumber, const std::function<void()>& statement) {
    try {
        statement();
        return true;
    } catch (const std::exception& e) {
        report(e.what(), statementNumber);
    } catch (...) {
        report("Unknown error", statementNumber);
    }
    return false;
}

bool ErrorReport::test(int statementNumber, const std::function<bool()>& condition) {
    // Starts true so that a condition that throws leaves the test passed.
    bool result = true;
    step(statementNumber, [&] { result = condition(); });
    return result;
}

void ErrorReport::report(const std::string& description, int statementNumber) {
    ++reports_;
    boxes_.show(errorReportText(description, location_, statementNumber), "Application Error",
                platform::MessageIcon::Exclamation);
}

}  // namespace sonivell
