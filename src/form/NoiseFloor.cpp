#include "form/NoiseFloor.h"

#include <algorithm>
#include <cmath>

#include "common/LevelMath.h"

namespace sonivell {

namespace {
constexpr std::uint64_t kListenFrames = 44100 * NoiseFloor::kListen.count() / 1000;
}

bool NoiseFloor::hear(std::int32_t peak, std::uint64_t frames) {
    frames_ += frames;
    if (frames > 0) loudest_ = std::max(loudest_, peak);
    return complete();
}

bool NoiseFloor::complete() const { return frames_ >= kListenFrames; }

NoiseFloor::Setting NoiseFloor::SliderFor(std::int32_t loudest, std::int32_t sliderMin, std::int32_t sliderMax) {
    const std::int32_t noise = std::max(loudest, 1);
    const double margin = std::pow(10.0, kMarginDb / 20.0);
    const auto wanted = static_cast<std::int64_t>(std::ceil(noise * margin));
    // Threshold(v, max) = v / divisor, rising with v: the lowest v that
    // reaches `wanted` is wanted * divisor.
    const std::int64_t divisor = std::max<std::int32_t>(sliderMax / 1024, 1);
    const std::int64_t value = std::clamp<std::int64_t>(wanted * divisor, sliderMin, sliderMax);
    const auto slider = static_cast<std::int32_t>(value);
    // At the top the noise itself would trigger: as good as below it.
    return {slider, Threshold(slider, sliderMax), Threshold(sliderMax, sliderMax) <= noise};
}

}  // namespace sonivell
