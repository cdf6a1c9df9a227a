// The command line: the bytes as arguments (split at NUL bytes, as the
// kernel hands them over) after the program's name. Every option is checked
// before anything runs on it.
#include <cmath>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "fuzz/FuzzSupport.h"

using namespace sonivell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments{"sonivell"};
    std::string argument;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(std::move(argument));
            argument.clear();
        } else {
            argument.push_back(static_cast<char>(data[i]));
        }
    }
    arguments.push_back(argument);

    const CommandLine line = ParseCommandLine(arguments);
    switch (line.mode) {
        case CommandLine::Mode::Error: FUZZ_CHECK(!line.text.empty()); break;
        case CommandLine::Mode::Split:
            FUZZ_CHECK(!line.input.empty());
            FUZZ_CHECK(!line.out || !line.out->empty());
            FUZZ_CHECK(!line.level || (*line.level >= 0 && *line.level <= 65535));
            FUZZ_CHECK(!line.preRoll || (std::isfinite(*line.preRoll) && *line.preRoll >= 0 && *line.preRoll <= 30));
            break;
        default: break;
    }
    (void)ParseLocalTime(argument);
    return 0;
}
