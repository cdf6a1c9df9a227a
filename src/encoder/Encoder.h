#pragma once

#include <cstdint>
#include <string>

#include "common/EncoderStatus.h"

namespace sonivell {

// What EncoderMetrics can be asked.
inline constexpr std::int32_t MetricBlockAlign = 0;      // bytes per input frame
inline constexpr std::int32_t MetricBytesPerSecond = 1;  // input bytes per second

// A sequential sound encoder: open with a rate, a channel count and an
// output path; feed buffers of 16-bit PCM; close. Results are status codes;
// an encoder never shows a message.
class Encoder {
public:
    virtual ~Encoder() = default;

    // What the encoder is, for a list of encoders.
    [[nodiscard]] virtual std::string Description() const = 0;
    // The file name extension of its output, without the dot.
    [[nodiscard]] virtual std::string Extension() const = 0;
    // Finishes and closes the output. NoOutput when nothing is open.
    virtual EncoderStatus EncoderClose() = 0;
    // Appends buffer_len bytes of input. buffer_used receives the input
    // bytes the conversion consumed.
    [[nodiscard]] virtual EncoderStatus Encode(const void* buffer_ptr, std::int32_t buffer_len,
                                               std::int32_t& buffer_used) = 0;
    // MetricBlockAlign or MetricBytesPerSecond of the input: -1 while no
    // output is open; any other info gives 0.
    [[nodiscard]] virtual std::int32_t EncoderMetrics(std::int32_t info) const = 0;
    // Closes what is open, then opens output for 16-bit PCM input at the
    // given rate and channel count.
    [[nodiscard]] virtual EncoderStatus EncoderInit(std::int32_t samplerate, std::int16_t Channels,
                                                    const std::string& output) = 0;
    // True when appending bufferLength more input bytes might carry the open
    // output past what its format can hold: the caller finishes it and opens
    // the next one first. A format without such a limit answers false.
    [[nodiscard]] virtual bool WouldOverflow(std::int32_t bufferLength) const = 0;
    // True when the open output was deleted (its folder may be gone too):
    // what is written now is lost. False while nothing is open.
    [[nodiscard]] virtual bool OutputDeleted() const = 0;
};

}  // namespace sonivell
