#include "form/LevelScale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/LevelMath.h"

namespace sonivell::LevelScale {

namespace {
constexpr double kFullScale = 32768.0;
constexpr const char* kMinus = "\u2212";
}  // namespace

double Dbfs(std::int32_t peak) {
    if (peak <= 0) return -INFINITY;
    return 20.0 * std::log10(static_cast<double>(peak) / kFullScale);
}

double FloorDbfs() { return Dbfs(1); }

double PositionOfDbfs(double dbfs) {
    const double floor = FloorDbfs();
    if (!(dbfs > floor)) return 0.0;
    if (dbfs < kDetailFromDbfs) return (1.0 - kDetailShare) * (dbfs - floor) / (kDetailFromDbfs - floor);
    return std::min(1.0, (1.0 - kDetailShare) + kDetailShare * (dbfs - kDetailFromDbfs) / -kDetailFromDbfs);
}

double PositionOfPeak(std::int32_t peak) { return PositionOfDbfs(Dbfs(peak)); }

std::string PeakText(std::int32_t peak) {
    if (peak <= 0) return std::string(kMinus) + "\u221E dBFS";
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.1f", std::fabs(Dbfs(peak)));
    // A peak just under full scale rounds to 0.0, which has no sign.
    const bool negative = Dbfs(peak) < 0 && std::string(digits) != "0.0";
    return (negative ? std::string(kMinus) : std::string()) + digits + " dBFS";
}

std::string ThresholdText(std::int32_t sliderValue, std::int32_t sliderMaximum) {
    return PeakText(Threshold(sliderValue, sliderMaximum));
}

std::string ThresholdToolTip(std::int32_t sliderValue, std::int32_t sliderMaximum) {
    const std::int32_t threshold = Threshold(sliderValue, sliderMaximum);
    std::string tip = "Sound Level " + std::to_string(sliderValue) + ": ";
    // Every buffer's peak counts as at least 1, so 0 and 1 let silence start recordings.
    if (threshold <= 1) return tip + "every buffer starts a recording, silence included";
    return tip + "a peak of " + std::to_string(threshold) + " of 32768 (" + PeakText(threshold) +
           ") starts a recording";
}

}  // namespace sonivell::LevelScale
