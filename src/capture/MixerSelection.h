#pragma once

#include <cstdint>
#include <string>

#include "platform/Mixer.h"

namespace sonivell {

// The selected input device and its mixer: the recording lines that feed the
// device's recording input, the line that is recorded (the destination's
// selector) and that line's input volume.
//
// Line i is source line i of the recording destination, the first
// destination of wave-in type. The selector lists its items in the reverse
// order of the lines: item k stands for line n - 1 - k. While no mixer is
// open every query answers 0 or "" and every change does nothing.
//
// The mixer is opened by select(), closed by the next select() (before the
// new one is opened) and when the selection goes. Everything runs on the GUI
// thread; the mixer is opened without a callback.
class MixerSelection {
public:
    // mixer may be null: no device can be selected then. Not owned; it must
    // outlive the selection.
    explicit MixerSelection(platform::Mixer* mixer) : mixer_(mixer) {}
    // Closes the open mixer.
    ~MixerSelection();
    MixerSelection(const MixerSelection&) = delete;
    MixerSelection& operator=(const MixerSelection&) = delete;

    // Closes the open mixer, even if the new one cannot be opened, then opens
    // the mixer of wave-in device `device`. False, with nothing open and no
    // device selected, when it cannot be opened. The caller checks the range.
    [[nodiscard]] bool select(std::int32_t device);
    // The wave-in device whose mixer is open; -1 when none, which capture
    // reads as the default input.
    [[nodiscard]] std::int32_t device() const { return device_; }

    [[nodiscard]] std::int32_t lineCount() const;
    [[nodiscard]] std::string lineName(std::int32_t line) const;
    // Component type of a line; -1 means the selected line.
    [[nodiscard]] std::int32_t lineType(std::int32_t line) const;
    // Switches on the selector item of `line` and every other item off; -1
    // switches every item off. False when no mixer is open, the line does
    // not exist or the selector cannot be found.
    [[nodiscard]] bool selectLine(std::int32_t line);
    // The line whose selector item is on (the last one, should several be);
    // item 0, the last line, when none is on or the selector cannot be read.
    [[nodiscard]] std::int32_t selectedLine() const;
    // Channel 0 of the selected line's volume, in the control's own units.
    [[nodiscard]] std::int32_t volume() const;
    // Every channel of the selected line; a negative value is taken as 0.
    void setVolume(std::int32_t value);

private:
    // A volume value per channel as the selection keeps it.
    struct VolumeRecord {
        std::uint32_t channel0 = 0;
        std::uint32_t channel1 = 0;
    };

    void close();
    [[nodiscard]] bool isOpen() const { return handle_ != 0 && mixer_ != nullptr; }

    // Index of the recording destination, or -1.
    [[nodiscard]] std::int32_t recordingDestination() const;
    [[nodiscard]] std::uint32_t destinationCount() const;
    // The line lookups leave a failed lookup's record zero-filled and so
    // answer 0 or "".
    [[nodiscard]] std::uint32_t destinationLineType(std::uint32_t d) const;
    [[nodiscard]] std::uint32_t destinationSourceCount(std::uint32_t d) const;
    [[nodiscard]] std::string sourceLineName(std::uint32_t d, std::uint32_t s) const;
    [[nodiscard]] std::uint32_t sourceLineType(std::uint32_t d, std::uint32_t s) const;
    // The control of controlType on line lineID, after a lookup of the first
    // line of componentType; 0 when either fails.
    [[nodiscard]] std::uint32_t lineControlId(std::uint32_t componentType, std::uint32_t controlType,
                                              std::uint32_t lineID) const;
    [[nodiscard]] VolumeRecord sourceVolume(std::uint32_t d, std::uint32_t s) const;
    void setSourceVolume(std::uint32_t d, std::uint32_t s, const VolumeRecord& volume);
    [[nodiscard]] bool selectMuxItem(std::int32_t item);
    [[nodiscard]] std::int32_t selectedMuxItem() const;

    platform::Mixer* mixer_;      // not owned; null = no mixer service
    platform::HMixer handle_ = 0;  // hMixer: the open mixer; 0 when none
    std::int32_t device_ = -1;     // DeviceIndex: set only while its mixer is open
};

}  // namespace sonivell
