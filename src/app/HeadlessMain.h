#pragma once

namespace sonivell {

// `sonivell --headless` on the real platform, without a display; the exit
// status (0 also when another instance runs).
int RunHeadless(int argc, char* argv[]);

}  // namespace sonivell
