#pragma once

// What the two repair fuzzers share: the bytes as a recording in the
// output folder, then the start-up repair over the folder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "encoder/RecordingRepair.h"
#include "fuzz/FuzzSupport.h"
#include "platform/linux/PosixFileSystem.h"
#include "platform/linux/PosixFiles.h"
#include "platform/sim/SimEventLog.h"

namespace sonivell::fuzz {

struct RepairRun {
    std::vector<RepairedRecording> repaired;  // what the repair reported
    std::vector<std::uint8_t> after;          // the file's bytes afterwards
};

// Writes the bytes as `name` in a folder of the fuzzer's own and repairs the folder.
inline RepairRun RepairAsRecording(const std::string& name, const std::uint8_t* data, std::size_t size) {
    static const FuzzFolder folder;
    folder.clear();
    const std::string path = folder.file(name);
    writeFile(path, data, size);
    platform::linux_::PosixFiles files;
    platform::linux_::PosixFileSystem fileSystem;
    platform::sim::SimEventLog log;
    RepairRun run;
    run.repaired = RepairRecordings(files, fileSystem, log, folder.path());
    run.after = readFile(path);
    return run;
}

}  // namespace sonivell::fuzz
