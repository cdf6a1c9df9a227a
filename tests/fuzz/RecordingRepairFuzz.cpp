// A WAV recording in the output folder at start-up: the bytes as a file
// with one of the program's recording names, then the start-up repair over
// the folder. The repair may change the header's two sizes of a file laid
// out exactly as the encoder writes it, and nothing else.
#include "encoder/RecordingRepair.h"
#include "fuzz/FuzzSupport.h"
#include "platform/linux/PosixFileSystem.h"
#include "platform/linux/PosixFiles.h"
#include "platform/sim/SimEventLog.h"

using namespace sonivell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::FuzzFolder folder;
    folder.clear();
    const std::string path = folder.file("Recorded_12-06-26 091530.wav");
    fuzz::writeFile(path, data, size);
    platform::linux_::PosixFiles files;
    platform::linux_::PosixFileSystem fileSystem;
    platform::sim::SimEventLog log;
    const auto repaired = RepairRecordings(files, fileSystem, log, folder.path());

    const auto after = fuzz::readFile(path);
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
