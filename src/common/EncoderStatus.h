#pragma once

#include <cstdint>

namespace sonivell {

// What the encoder's operations return. The numbers are part of the
// contract with the callers, who compare them as plain 32-bit values.
enum class EncoderStatus : std::int32_t {
    Success = 0,
    NoOutput = 2,           // no file open (close), or the file cannot be created (init)
    BadFormat = 7,          // bad rate or channel count, or no conversion to the output format
    BufferTooLarge = 8,     // more than one second of input in one call
    NothingConverted = 9,   // the conversion failed and used no input
    WriteFailed = 10,       // fewer bytes reached the file than were converted
    NoFormatChosen = 11,    // the format dialog failed or was cancelled
    // The buffer would carry the file past what its 32-bit RIFF sizes can
    // hold. Nothing was written; close the file and open the next one.
    FileFull = 12,
};

}  // namespace sonivell
