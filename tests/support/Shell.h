#pragma once

#include <string>

namespace sonivell::test {

// Runs a command through the shell; true when it exits with status 0.
[[nodiscard]] bool runCommand(const std::string& command);

// A command's standard output and how it ended.
struct CommandResult {
    bool started = false;  // false: no shell could be started
    int status = -1;       // as pclose reports it
    std::string output;
};

[[nodiscard]] CommandResult runCaptured(const std::string& command);

// What a command writes on its standard output ("" when it could not be
// started). Its errors go where the test's go unless it says "2>&1".
[[nodiscard]] std::string commandOutput(const std::string& command);

// Whether a program of that name is on the PATH.
[[nodiscard]] bool haveProgram(const std::string& name);

}  // namespace sonivell::test
