/*
 * Starts the recorder and runs the given loop only if monitoring began; it closes the recorder
 * afterwards on every path except another instance.
 */
#include "app/HeadlessRun.h"

#include <cstdio>

#include "app/Headless.h"

namespace sonivell {

int RunHeadlessRecorder(HeadlessRecorder& recorder, const HeadlessLoop& loop) {
    // This is set before start, so a stop the recorder reports by itself ends the loop with status
    // 1.
    recorder.setOnStopped([quit = loop.quit] { quit(1); });
    switch (recorder.start()) {
        case HeadlessRecorder::Start::AnotherInstance:
            std::fprintf(stderr, "sonivell: already running for this user; this start ends\n");
            return 0;
        case HeadlessRecorder::Start::Failed:
            recorder.close();
            return 1;
        case HeadlessRecorder::Start::Monitoring: break;
    }
    const int status = loop.run();
    recorder.close();
    return status;
}

}  // namespace sonivell
