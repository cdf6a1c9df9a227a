/*
 * Converts between the sliders' raw values and the steps a user takes: the threshold moves in dB,
 * the volume in whole shown percent. Threshold keys get the threshold of the raw value from
 * Threshold, move it by a dB step through peakOfDbfs, and multiply the result back by
 * divisorOf(maximum). Volume keys step the truncated percent that VolumePercent shows.
 * VolumeValueForPercent then searches for the first raw value that shows the new percent.
 */
#include "form/KeyboardSteps.h"

#include <algorithm>
#include <cmath>

#include "common/LevelMath.h"
#include "form/LevelScale.h"

namespace sonivell::form {

namespace {

constexpr double kFullScale = 32768.0;

// Raw units per threshold unit, never below 1. For example, a maximum of 65535 gives 63 and a
// maximum of 500 gives 1.
std::int32_t divisorOf(std::int32_t maximum) { return std::max(1, maximum / 1024); }

// Inverse of LevelScale::Dbfs: -6 dBFS gives 32768 × 0.501 ≈ 16423.
double peakOfDbfs(double dbfs) { return kFullScale * std::pow(10.0, dbfs / 20.0); }

bool louder(SliderKey key) { return key == SliderKey::StepUp || key == SliderKey::PageUp; }

}  // namespace

double ThresholdDbfs(std::int32_t value, std::int32_t maximum) {
    const std::int32_t threshold = Threshold(value, maximum);
    return threshold > 0 ? LevelScale::Dbfs(threshold) : LevelScale::FloorDbfs();
}

std::int32_t ThresholdAfterKey(std::int32_t value, std::int32_t maximum, SliderKey key) {
    const std::int32_t divisor = divisorOf(maximum);
    const std::int32_t top = Threshold(maximum, maximum);
    const std::int32_t now = std::clamp(Threshold(value, maximum), 0, top);
    const double step = (key == SliderKey::StepUp || key == SliderKey::StepDown) ? kThresholdStepDb : kThresholdPageDb;
    std::int32_t next = 0;
    if (louder(key)) {
        // From silence (0) the first step is the quietest threshold, 1.
        const double target = now > 0 ? peakOfDbfs(LevelScale::Dbfs(now) + step) : 1.0;
        // For example, now 1000 and a 0.5 dB step give 1000 × 10^0.025 ≈ 1059.25, so the ceiling
        // is 1060. The epsilon keeps an exact integer from rounding up one, and now + 1 forces a
        // change when the dB step is smaller than one unit.
        next = std::max(now + 1, static_cast<std::int32_t>(std::ceil(target - 1e-9)));
    } else {
        const double target = now > 0 ? peakOfDbfs(LevelScale::Dbfs(now) - step) : 0.0;
        // From 0 the target is 0 and min(-1, 0) gives -1, which the clamp below turns back into 0.
        next = std::min(now - 1, static_cast<std::int32_t>(std::floor(target + 1e-9)));
    }
    next = std::clamp(next, 0, top);
    return std::clamp(next * divisor, 0, maximum);
}

std::int32_t ThresholdValueForDbfs(double dbfs, std::int32_t maximum) {
    const std::int32_t top = Threshold(maximum, maximum);
    // The negated comparison sends NaN, and anything at or below 3 dB under the floor (≈ -90.3),
    // to 0. Levels between that and the floor clamp to 1 below.
    if (!(dbfs > LevelScale::FloorDbfs() - 3.0)) return 0;
    // The 1e9 cap keeps lround and the int32 cast in range for very loud dbfs.
    const auto threshold = static_cast<std::int32_t>(std::lround(std::min(peakOfDbfs(dbfs), 1e9)));
    return std::clamp(std::clamp(threshold, 1, top) * divisorOf(maximum), 0, maximum);
}

int VolumePercent(std::int32_t value, std::int32_t maximum) {
    if (maximum <= 0) return 0;
    // Truncates, so 49.9 % shows as 49.
    return static_cast<int>(std::trunc(static_cast<double>(value) / maximum * 100.0));
}

std::int32_t VolumeAfterKey(std::int32_t value, std::int32_t maximum, SliderKey key) {
    const int step = (key == SliderKey::StepUp || key == SliderKey::StepDown) ? kVolumeStepPercent : kVolumePagePercent;
    const int shown = VolumePercent(value, maximum);
    // Steps the shown percent, not the raw value, so 49.9 % goes up to the first value showing 50.
    return VolumeValueForPercent(louder(key) ? shown + step : shown - step, maximum);
}

std::int32_t VolumeValueForPercent(double level, std::int32_t maximum) {
    // The negated test also sends NaN to 0.
    if (maximum <= 0 || !(level > 0.0)) return 0;
    const int percent = static_cast<int>(std::lround(std::min(level, 100.0)));
    // Starts from a ceiling guess and adjusts both ways to the first value whose truncated percent
    // reaches percent. For example, maximum 300 and percent 33 give a guess of 99;
    // VolumePercent(98) is 32, so the result is 99.
    auto next = static_cast<std::int32_t>(std::ceil(static_cast<double>(percent) * maximum / 100.0));
    while (next > 0 && VolumePercent(next - 1, maximum) >= percent) --next;
    while (next < maximum && VolumePercent(next, maximum) < percent) ++next;
    return std::clamp(next, 0, maximum);
}

}  // namespace sonivell::form
