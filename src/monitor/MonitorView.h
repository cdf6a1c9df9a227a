#pragma once

#include <cstdint>
#include <string>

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
};

}  // namespace sonivell
