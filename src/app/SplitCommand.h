#pragma once

#include "app/CommandLine.h"

namespace sonivell {

// `sonivell --split`: the replay on the real files and conversion streams,
// the stored settings read (never written) for what the command line
// leaves out. One line per recording on standard output, a progress bar on
// a terminal. Returns the exit status: 0, 1 when a recording could not be
// written, 2 for input or options that cannot be used.
int RunSplit(const CommandLine& line);

}  // namespace sonivell
