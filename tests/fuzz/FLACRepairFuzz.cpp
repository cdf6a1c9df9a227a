// A FLAC recording in the output folder at start-up: the bytes as a file
// with one of the program's recording names, then the start-up repair over
// the folder. The repair may cut the file and rewrite the stream info's
// length and checksum, and nothing else.
#include <cstring>

#include "fuzz/RepairFuzzSupport.h"

using namespace sonivell;

namespace {
// The stream info's length field (from its low nibble) and checksum.
constexpr std::size_t kLengthFrom = 4 + 4 + 13;
constexpr std::size_t kChecksumEnd = 4 + 4 + 34;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [repaired, after] = fuzz::RepairAsRecording("Recorded_12-06-26 091530.flac", data, size);
    FUZZ_CHECK(repaired.size() <= 1);
    if (repaired.empty()) {
        FUZZ_CHECK(after.size() == size);
    } else {
        FUZZ_CHECK(size >= kChecksumEnd && std::memcmp(data, "fLaC", 4) == 0);
    }
    FUZZ_CHECK(after.size() <= size);
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i] == data[i]) continue;
        FUZZ_CHECK(!repaired.empty());
        FUZZ_CHECK(i >= kLengthFrom && i < kChecksumEnd);
    }
    return 0;
}
