#pragma once

#include <cstdint>

// How the sliders move from the keyboard (and from assistive technology,
// which sets a level): the threshold in steps of its level in dB, the
// volume in steps of its shown percentage. Values stay the sliders' raw
// ones, as they are stored.
namespace sonivell::form {

enum class SliderKey { StepUp, StepDown, PageUp, PageDown };

inline constexpr double kThresholdStepDb = 0.5;
inline constexpr double kThresholdPageDb = 3.0;
inline constexpr int kVolumeStepPercent = 1;
inline constexpr int kVolumePagePercent = 10;

// The threshold slider's value after the key: the first raw value whose
// threshold is at least a step louder (up) or a step quieter (down) than
// now, and always a different threshold while one is left that way; kept
// within 0..maximum.
[[nodiscard]] std::int32_t ThresholdAfterKey(std::int32_t value, std::int32_t maximum, SliderKey key);
// The raw value whose threshold is the nearest to dbfs (within 0..maximum).
[[nodiscard]] std::int32_t ThresholdValueForDbfs(double dbfs, std::int32_t maximum);
// The threshold of a raw value in dBFS (the floor of the scale for 0).
[[nodiscard]] double ThresholdDbfs(std::int32_t value, std::int32_t maximum);

// The volume slider's value after the key: the first value that shows one
// percent (a step) or ten (a page) more or fewer, within 0..maximum.
[[nodiscard]] std::int32_t VolumeAfterKey(std::int32_t value, std::int32_t maximum, SliderKey key);
// What the volume label shows for a value: "49%" (truncated).
[[nodiscard]] int VolumePercent(std::int32_t value, std::int32_t maximum);
// The first value that shows the percentage (rounded, within 0..100).
[[nodiscard]] std::int32_t VolumeValueForPercent(double percent, std::int32_t maximum);

}  // namespace sonivell::form
