#pragma once

#include <cstdint>

namespace sonivell {

// Tells a dead input (a muted line, a disconnected device, a wrong source:
// every sample exactly zero) from a quiet room, whose noise is never quite
// zero. Fed each delivered buffer's peak and length, it counts audio, not
// arrival times, so a replay decides as the live run did.
class DeadInputWatch {
public:
    static constexpr std::uint64_t kDeadFrames = 30ull * 44100;  // 30 s at the capture rate

    enum class Change : std::uint8_t { None, Dead, Alive };

    // One buffer: its peak over every channel and its frames. Dead once the
    // zeros reach kDeadFrames in a row (once: more zeros change nothing);
    // Alive at the first buffer with any sound after that.
    [[nodiscard]] Change feed(std::int32_t peak, std::uint64_t frames) noexcept {
        if (peak != 0) {
            zeroFrames_ = 0;
            if (!dead_) return Change::None;
            dead_ = false;
            return Change::Alive;
        }
        zeroFrames_ += frames;
        if (dead_ || zeroFrames_ < kDeadFrames) return Change::None;
        dead_ = true;
        return Change::Dead;
    }
    // A new start of monitoring counts afresh.
    void reset() noexcept {
        zeroFrames_ = 0;
        dead_ = false;
    }
    [[nodiscard]] bool dead() const noexcept { return dead_; }

private:
    std::uint64_t zeroFrames_ = 0;
    bool dead_ = false;
};

}  // namespace sonivell
