#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace sonivell {

// What the command line asks for. Decided before any application object
// exists: --version, --help and --split need no display.
struct CommandLine {
    enum class Mode { Window, Headless, Split, Version, Help, Error };
    Mode mode = Mode::Window;
    // Error: what was wrong; Help: the usage text.
    std::string text;

    // --split and its options; unset ones take the stored settings.
    std::string input;
    std::optional<std::string> out;
    std::optional<int> level;
    std::optional<double> preRoll;
    std::optional<double> silenceTimeout;  // seconds
    std::optional<double> minimumSound;    // seconds
    std::optional<double> maximumLength;   // minutes
    std::optional<std::time_t> start;
    std::optional<bool> flac;
    bool quiet = false;
};

// Parses the arguments (argv[0] first). Every option is checked here: a bad
// one gives Mode::Error with a message for the user.
[[nodiscard]] CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// "YYYY-MM-DD hh:mm:ss" as local time; nothing when the text is not one.
[[nodiscard]] std::optional<std::time_t> ParseLocalTime(const std::string& text);

}  // namespace sonivell
