#pragma once

#include <cstdint>
#include <string>

// How the meter and the threshold label show a level: in dBFS (0 dB is a
// peak of 32768), on one scale that reaches down to the quietest threshold
// the slider can set. The trigger's arithmetic is not here (LevelMath); this
// only shows it.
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

}  // namespace sonivell::LevelScale
