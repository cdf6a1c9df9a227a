#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

// How the meter and the threshold label show a level: in dBFS (0 dB is a
// peak of 32768), on one scale that reaches down to the quietest threshold
// the slider can set. The trigger's arithmetic is not here (LevelMath); this
// only shows it. Every face draws the meter from these numbers.
namespace sonivell::LevelScale {

// A peak of 1 (the smallest threshold above 0): about -90.3 dBFS.
[[nodiscard]] double Dbfs(std::int32_t peak);
[[nodiscard]] double FloorDbfs();
// Where the scale spends most of its length: where voices and music sit.
inline constexpr double kDetailFromDbfs = -60.0;
inline constexpr double kDetailShare = 0.85;

// Where a level lies on the scale, 0 (the floor and below, silence
// included) to 1 (0 dBFS and above): the floor to -60 dBFS takes the first
// 15 %, -60 to 0 dBFS the rest, each linear in dB.
[[nodiscard]] double PositionOfDbfs(double dbfs);
[[nodiscard]] double PositionOfPeak(std::int32_t peak);

// "-12.0 dBFS" (with a true minus sign), "0.0 dBFS" at full scale, "-inf dBFS"
// written with the infinity sign for a peak of 0.
[[nodiscard]] std::string PeakText(std::int32_t peak);

// The threshold slider's value as the trigger uses it, in dBFS for its label.
[[nodiscard]] std::string ThresholdText(std::int32_t sliderValue, std::int32_t sliderMaximum);
// The raw value and what it means, for the label's and the slider's tooltip.
[[nodiscard]] std::string ThresholdToolTip(std::int32_t sliderValue, std::int32_t sliderMaximum);

// The scale's ticks in dBFS: labelled every 12 dB in the detailed part and
// at -6, the quiet end at its two marks; minor ones between.
inline constexpr std::array<int, 8> kLabelledTicks{-90, -60, -48, -36, -24, -12, -6, 0};
inline constexpr std::array<int, 7> kMinorTicks{-80, -70, -54, -42, -30, -18, -3};
// A tick's label: "−12", "0".
[[nodiscard]] std::string TickLabel(int dbfs);

// Where a level lies on a scale drawn from `left`, `width` long (pixels or
// any other unit): rounded to a whole unit.
[[nodiscard]] int OffsetOfDbfs(double dbfs, int left, int width);
[[nodiscard]] int OffsetOfPeak(std::int32_t peak, int left, int width);

// Whether the reading of a peak is one that starts a recording (drawn in
// the signal colour): at or above a threshold that silence does not reach.
[[nodiscard]] bool StartsRecording(std::int32_t peak, std::int32_t threshold);

// The meter's peak hold: the highest recent peak stays marked for a while,
// a higher one takes the mark at once.
class PeakHold {
public:
    static constexpr std::chrono::milliseconds kHold{1500};

    // The latest peak (negative counts as 0) at `now`; true when the peak
    // or the held one changed.
    bool take(std::int32_t peak, std::chrono::milliseconds now);
    // Nothing heard: no level, no hold. True when something was shown.
    bool clear();
    [[nodiscard]] std::int32_t peak() const { return peak_; }
    [[nodiscard]] std::int32_t held() const { return held_; }

private:
    std::int32_t peak_ = 0;
    std::int32_t held_ = 0;
    std::chrono::milliseconds heldAt_{0};
};

// What a meter paints: the peak hold, repainted at most once every
// kRepaintInterval. Every repaint wakes the GUI thread several times (the
// paint, the display's answers): with each buffer, 17 times a second, the
// meter alone cost more than monitoring. Ten times a second reads the same;
// a change in between is painted with the next buffer after it.
class PacedReading {
public:
    static constexpr std::chrono::milliseconds kRepaintInterval{100};

    // The latest peak at `now`; true when the level strip is to be
    // repainted now.
    bool take(std::int32_t peak, std::chrono::milliseconds now);
    // Nothing heard; true when the strip is to be repainted.
    bool clear();
    [[nodiscard]] std::int32_t peak() const { return hold_.peak(); }
    [[nodiscard]] std::int32_t held() const { return hold_.held(); }

private:
    PeakHold hold_;
    std::chrono::milliseconds paintedAt_{-kRepaintInterval};
    bool unpainted_ = false;  // a change waits for the next repaint
};

}  // namespace sonivell::LevelScale
