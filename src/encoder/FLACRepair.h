#pragma once

#include <cstdint>
#include <string>

#include "platform/Files.h"

namespace sonivell {

// What RepairFLAC found and did.
enum class FLACRepairResult {
    NotFLAC,   // no FLAC stream info of ours at the start, or no file: nothing touched
    Complete,  // the stream info tells the length of the frames: nothing touched
    Repaired,  // a broken last frame cut off and/or the length written
    Failed,    // it could not be read or written; the file may be as it was
};

struct FLACRepairReport {
    FLACRepairResult result = FLACRepairResult::NotFLAC;
    std::uint64_t sampleFrames = 0;  // in the whole frames of the file
    std::uint64_t bytesCut = 0;      // of a last frame that did not decode
};

// Completes a FLAC recording whose writer was killed, where it can: a last
// frame cut short is removed, so the file ends on its last whole frame, and
// the stream info gets the length of the frames in the file when it tells
// another (and then its checksum unset, since it cannot cover lost audio).
// A file whose stream info already tells that length and that ends on a
// whole frame is left alone, byte for byte.
//
// Only a file of the encoder's layout is written: stream info first, 16-bit
// samples, one to eight channels. The file is opened once through `files`
// (no link followed, no FIFO or device opened), decoded by libFLAC from that
// handle no further than its length, and written through the same handle.
[[nodiscard]] FLACRepairReport RepairFLAC(platform::Files& files, const std::string& path);

}  // namespace sonivell
