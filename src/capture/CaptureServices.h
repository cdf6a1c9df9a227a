#pragma once

namespace sonivell::platform {
class WaveIn;
class Mixer;
class MessageWindows;
class EventLoop;
class MessageBoxes;
class EventLog;
}  // namespace sonivell::platform

namespace sonivell {

// The platform services the capture engine uses; none is owned.
struct CaptureServices {
    platform::WaveIn& waveIn;
    platform::MessageWindows& windows;
    platform::EventLoop& loop;
    platform::MessageBoxes& boxes;
    platform::EventLog& log;
    // The mixer service; without one the device and line members answer 0 or "".
    platform::Mixer* mixer = nullptr;
};

}  // namespace sonivell
