#pragma once

#include <functional>

namespace sonivell {

class HeadlessRecorder;

// The event loop a recorder without a window runs in: run() until quit(status).
struct HeadlessLoop {
    std::function<int()> run;
    std::function<void(int)> quit;
};

// The part of `--headless` every platform shares, once its services and its
// stop requests are wired: start monitoring, run the loop, close in order.
// The exit status: 0 (also when another instance runs), 1 when monitoring
// could not start or stopped by itself.
int RunHeadlessRecorder(HeadlessRecorder& recorder, const HeadlessLoop& loop);

}  // namespace sonivell
