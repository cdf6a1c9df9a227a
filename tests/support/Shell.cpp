/*
 * Runs shell commands through std::system and popen. runCaptured reads all of a command's standard
 * output before pclose reports how it ended, and commandOutput keeps just that text.
 */
#include "support/Shell.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace sonivell::test {

bool runCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

CommandResult runCaptured(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    result.started = true;
    std::array<char, 512> chunk{};
    while (const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) result.output.append(chunk.data(), n);
    result.status = ::pclose(pipe);
    return result;
}

std::string commandOutput(const std::string& command) { return runCaptured(command).output; }

// command -v is a shell builtin, so the check has to run through the shell.
bool haveProgram(const std::string& name) { return runCommand("command -v " + name + " >/dev/null 2>&1"); }

}  // namespace sonivell::test
