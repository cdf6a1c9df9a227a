#pragma once

#include <string>
#include <vector>

namespace sonivell {

// The program's arguments from its wide command line (CommandLineToArgvW),
// in UTF-8, the program's name first.
[[nodiscard]] std::vector<std::string> WindowsArguments();

// `sonivell --headless` on Windows: the recorder without a window over the
// real Win32 platform, until the console's Ctrl-C, Ctrl-Break or close, a
// WM_CLOSE (taskkill without /F) or the end of the session, each of which
// runs the orderly close. The exit status.
int RunHeadless();

}  // namespace sonivell
