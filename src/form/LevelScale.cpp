/*
 * Maps peaks (full scale 32768) to dBFS, to positions on a two-part meter scale and to display
 * text. PeakHold keeps the latest peak and a held maximum that expires after kHold. PacedReading
 * wraps a PeakHold and limits how often the meter repaints, remembering a change it deferred.
 */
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
    // -INFINITY for 0 or below. PositionOfDbfs puts it at 0 because it is not above the floor.
    if (peak <= 0) return -INFINITY;
    return 20.0 * std::log10(static_cast<double>(peak) / kFullScale);
}

double FloorDbfs() { return Dbfs(1); }

double PositionOfDbfs(double dbfs) {
    const double floor = FloorDbfs();
    if (!(dbfs > floor)) return 0.0;
    // For example, -75 dBFS gives 0.15 × (15.31 / 30.31) ≈ 0.076.
    if (dbfs < kDetailFromDbfs) return (1.0 - kDetailShare) * (dbfs - floor) / (kDetailFromDbfs - floor);
    // For example, -12 dBFS gives 0.15 + 0.85 × 48/60 = 0.83.
    return std::min(1.0, (1.0 - kDetailShare) + kDetailShare * (dbfs - kDetailFromDbfs) / -kDetailFromDbfs);
}

double PositionOfPeak(std::int32_t peak) { return PositionOfDbfs(Dbfs(peak)); }

std::string PeakText(std::int32_t peak) {
    if (peak <= 0) return std::string(kMinus) + "\u221E dBFS";
    char digits[32];
    // Formats the magnitude so the sign can be the true minus, U+2212, rather than a hyphen.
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
    // Reached only for thresholds of 2 and above.
    return tip + "a peak of " + std::to_string(threshold) + " of 32768 (" + PeakText(threshold) +
           ") starts a recording";
}

std::string TickLabel(int dbfs) {
    return dbfs < 0 ? std::string(kMinus) + std::to_string(-dbfs) : std::to_string(dbfs);
}

int OffsetOfDbfs(double dbfs, int left, int width) {
    return left + static_cast<int>(std::lround(PositionOfDbfs(dbfs) * width));
}

int OffsetOfPeak(std::int32_t peak, int left, int width) { return OffsetOfDbfs(Dbfs(peak), left, width); }

bool StartsRecording(std::int32_t peak, std::int32_t threshold) {
    // Thresholds of 0 and 1 let every buffer start a recording: nothing to warn of.
    return peak >= threshold && peak > 0 && threshold > 1;
}

bool PeakHold::take(std::int32_t peak, std::chrono::milliseconds now) {
    peak = std::max(peak, 0);
    std::int32_t held = held_;
    // The hold takes the new peak when it is at least as high or when kHold has passed. For
    // example, with 20000 held at 0 ms, a peak of 5000 at 1000 ms keeps 20000; at 1500 ms it takes
    // 5000.
    if (peak >= held_ || now - heldAt_ >= kHold) {
        held = peak;
        heldAt_ = now;
    }
    // Reports no change when only heldAt_ was refreshed.
    if (peak == peak_ && held == held_) return false;
    peak_ = peak;
    held_ = held;
    return true;
}

bool PeakHold::clear() {
    if (peak_ == 0 && held_ == 0) return false;
    peak_ = 0;
    held_ = 0;
    return true;
}

bool PacedReading::take(std::int32_t peak, std::chrono::milliseconds now) {
    // A deferred change (unpainted_) still paints even when this peak changes nothing.
    if (!hold_.take(peak, now) && !unpainted_) return false;
    // The first take paints because paintedAt_ starts at -100 ms. A clock that goes back also
    // paints. For example, a paint at 1000 ms and a change at 1050 ms defer the change; a take at
    // 1100 ms paints it.
    if (now >= paintedAt_ && now - paintedAt_ < kRepaintInterval) {
        unpainted_ = true;
        return false;
    }
    paintedAt_ = now;
    unpainted_ = false;
    return true;
}

bool PacedReading::clear() {
    // An already empty hold leaves unpainted_ as it is.
    if (!hold_.clear()) return false;
    unpainted_ = false;
    return true;
}

}  // namespace sonivell::LevelScale
