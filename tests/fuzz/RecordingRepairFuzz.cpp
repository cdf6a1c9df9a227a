// A WAV recording in the output folder at start-up: the bytes as a file
// with one of the program's recording names, then the start-up repair over
// the folder. The repair may change the header's two sizes of a file laid
// out exactly as the encoder writes it, and nothing else.
#include "fuzz/RepairFuzzSupport.h"

using namespace sonivell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [repaired, after] = fuzz::RepairAsRecording("Recorded_12-06-26 091530.wav", data, size);
    FUZZ_CHECK(after.size() == size);
    FUZZ_CHECK(repaired.size() <= 1);
    for (std::size_t i = 0; i < size; ++i) {
        if (after[i] == data[i]) continue;
        FUZZ_CHECK(!repaired.empty());
        FUZZ_CHECK((i >= 4 && i < 8) || (i >= 42 && i < 46));
    }
    if (!repaired.empty()) {
        FUZZ_CHECK(repaired.front().dataSizeAfter > repaired.front().dataSizeBefore);
        FUZZ_CHECK(46 + std::uint64_t{repaired.front().dataSizeAfter} <= size);
    }
    return 0;
}
