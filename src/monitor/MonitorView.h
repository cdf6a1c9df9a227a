#pragma once

#include <cstdint>
#include <string>

#include "monitor/MonitoringState.h"

namespace sonivell {

// What the monitoring controller sees of the main window: the controls it
// reads and sets. The real window implements it with Qt widgets; tests with
// plain fields. Setting a value must not call back into the controller.
class MonitorView {
public:
    virtual ~MonitorView() = default;

    // PushButton1's caption, which shows what the toggle will do ("Start
    // Monitoring" / "Stop Monitoring"). The controller sets it from its
    // state and never reads it back.
    virtual void SetPushButton1Caption(const std::string& caption) = 0;
    // Text1: the output folder, exactly as entered.
    [[nodiscard]] virtual std::string Text1Text() const = 0;
    // Slider2: the threshold control.
    [[nodiscard]] virtual std::int32_t Slider2Value() const = 0;
    [[nodiscard]] virtual std::int32_t Slider2Max() const = 0;
    // ProgressBar1: the level meter, 0 to 1024.
    virtual void SetProgressBar1Value(std::int32_t value) = 0;
    // The same buffer's peak over every channel, uncapped (0 to 32768), for
    // a meter that reads in dBFS; comes just before SetProgressBar1Value.
    virtual void SetLevelPeak(std::int32_t /*peak*/) {}
    // While monitoring, every sample of the last 30 s was exactly zero
    // (true); sound came back or monitoring stopped (false). Once per change.
    virtual void InputDeadChanged(bool /*dead*/) {}
    // Monitoring's state or its recording file changed (the file is empty
    // when none is open; a closed file is complete when this comes). For
    // what the window shows beside the controls; must not call back into
    // the controller.
    virtual void MonitoringStateChanged(MonitoringState /*state*/, const std::string& /*recordingFile*/) {}
    // A recording shorter than the minimum sound was deleted as it ended;
    // count: how many since the controller was made.
    virtual void ShortRecordingsDropped(int /*count*/) {}
    // Every buffer delivered while capture runs, monitoring or not: its
    // peak over every channel (0 to 32768) and its length in frames.
    virtual void InputHeard(std::int32_t /*peak*/, std::uint64_t /*frames*/) {}
    // A recording file is complete, with `frames` frames of audio (a
    // recording cut at its longest file tells each file).
    virtual void RecordingFileFinished(const std::string& /*file*/, std::uint64_t /*frames*/) {}
    // A recording file is gone: deleted as too short, to keep free space,
    // or by someone else while it was open.
    virtual void RecordingFileDeleted(const std::string& /*file*/) {}
};

}  // namespace sonivell
