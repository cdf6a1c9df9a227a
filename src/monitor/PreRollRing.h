#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace sonivell {

// The most recent captured bytes while no recording is open, so that a new
// recording can begin before the buffer that triggered it. Positions count
// every byte pushed since the ring was sized: the stream never goes back, so
// a position taken earlier still names the same byte while the ring holds it.
//
// Sized once per start of monitoring; push() copies into that storage and
// never allocates.
class PreRollRing {
public:
    // Empties the ring and makes room for capacityBytes (rounded down to
    // whole frames of frameBytes).
    void reset(std::size_t capacityBytes, std::size_t frameBytes);
    // Forgets what it holds (a recording took it, or a file closed); the
    // storage stays.
    void clear() noexcept { oldest_ = end_; }

    // Appends bytes; the oldest fall out once the ring is full.
    void push(std::span<const std::uint8_t> bytes) noexcept;

    // The stream position after the newest byte, and of the oldest byte held.
    [[nodiscard]] std::uint64_t end() const noexcept { return end_; }
    [[nodiscard]] std::uint64_t oldest() const noexcept { return oldest_; }
    [[nodiscard]] std::size_t capacity() const noexcept { return storage_.size(); }

    // Hands the bytes from position `from` (or the oldest held, if later) to
    // the end to sink, oldest first, in at most two pieces.
    void read(std::uint64_t from, const std::function<void(std::span<const std::uint8_t>)>& sink) const;

private:
    std::vector<std::uint8_t> storage_;
    std::uint64_t end_ = 0;
    std::uint64_t oldest_ = 0;
};

}  // namespace sonivell
