#pragma once

#include <chrono>
#include <cstdint>

namespace sonivell {

// "Set from noise": listens to the input for kListen of captured audio,
// keeps the loudest buffer's peak, and places the threshold kMarginDb above
// it on the threshold slider's scale.
class NoiseFloor {
public:
    static constexpr std::chrono::milliseconds kListen{3000};
    static constexpr double kMarginDb = 6.0;

    // A buffer of `frames` frames whose peak over every channel was `peak`
    // (0 to 32768); true once kListen has been heard.
    bool hear(std::int32_t peak, std::uint64_t frames);
    [[nodiscard]] bool complete() const;
    // Nothing at all came (no buffer).
    [[nodiscard]] bool heardNothing() const { return frames_ == 0; }
    [[nodiscard]] std::int32_t loudest() const { return loudest_; }

    struct Setting {
        std::int32_t sliderValue;  // within the slider's range
        std::int32_t threshold;    // what the trigger compares peaks with
        bool noiseAboveTop;        // even the slider's top does not clear the noise
    };
    // The slider's lowest value whose threshold lies at least kMarginDb
    // above `loudest`, or its top when none does. A silent input counts as
    // a peak of 1 (the trigger's own floor).
    [[nodiscard]] static Setting SliderFor(std::int32_t loudest, std::int32_t sliderMin, std::int32_t sliderMax);

private:
    std::uint64_t frames_ = 0;
    std::int32_t loudest_ = 0;
};

}  // namespace sonivell
