/*
 * Keeps the last bytes of a stream in fixed storage: end_ and oldest_ are stream positions, and
 * the byte at position p sits at p modulo the storage size.
 */
#include "monitor/PreRollRing.h"

#include <algorithm>
#include <cstring>

namespace sonivell {

void PreRollRing::reset(std::size_t capacityBytes, std::size_t frameBytes) {
    // Rounds down so that wrapping falls on a frame boundary: 10001 bytes with 4-byte frames gives
    // 10000.
    if (frameBytes > 0) capacityBytes -= capacityBytes % frameBytes;
    storage_.assign(capacityBytes, 0);
    storage_.shrink_to_fit();
    end_ = 0;
    oldest_ = 0;
}

void PreRollRing::push(std::span<const std::uint8_t> bytes) noexcept {
    const std::size_t size = storage_.size();
    // With no storage only the positions move, and nothing is held.
    if (size == 0) {
        end_ += bytes.size();
        oldest_ = end_;
        return;
    }
    // Only the newest `size` bytes can stay.
    std::uint64_t position = end_;
    if (bytes.size() > size) {
        position += bytes.size() - size;
        bytes = bytes.last(size);
    }
    std::size_t at = static_cast<std::size_t>(position % size);
    const std::size_t first = std::min(bytes.size(), size - at);
    std::memcpy(storage_.data() + at, bytes.data(), first);
    // Copies what wraps around to the front; this is zero bytes when the data fits before the end.
    std::memcpy(storage_.data(), bytes.data() + first, bytes.size() - first);
    end_ = position + bytes.size();
    // max stops a clear() mark from moving back.
    oldest_ = std::max(oldest_, end_ > size ? end_ - size : 0);
}

void PreRollRing::read(std::uint64_t from, const std::function<void(std::span<const std::uint8_t>)>& sink) const {
    const std::size_t size = storage_.size();
    // When the storage is empty, oldest_ equals end_, so the loop never reaches the modulo by
    // zero.
    std::uint64_t position = std::max(from, oldest_);
    while (position < end_) {
        const std::size_t at = static_cast<std::size_t>(position % size);
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(end_ - position, size - at));
        sink(std::span<const std::uint8_t>(storage_.data() + at, length));
        position += length;
    }
}

}  // namespace sonivell
