#pragma once

#include <map>
#include <memory>

#include "platform/ConversionStreams.h"

namespace sonivell::platform::linux_ {

// Conversion of 16-bit PCM into PCM: the same format is passed through
// byte for byte; otherwise the channel count (to or from mono), the sample
// size (8 or 16 bits) and the sample rate change. The rate goes through
// libsoxr, a streaming resampler of high quality that keeps the signal's
// timing across calls and hands back its tail at the end of the stream.
class SoxrConversionStreams final : public ConversionStreams {
public:
    SoxrConversionStreams();
    ~SoxrConversionStreams() override;

    MmResult open(StreamHandle& stream, const std::uint8_t* source, std::uint32_t sourceLength,
                  const std::uint8_t* destination, std::uint32_t destinationLength, std::uint32_t flags) override;
    MmResult size(StreamHandle stream, std::uint32_t input, std::uint32_t& output, std::uint32_t flags) override;
    MmResult prepareHeader(StreamHandle stream, StreamHeader& header, std::uint32_t flags) override;
    MmResult convert(StreamHandle stream, StreamHeader& header, std::uint32_t flags) override;
    MmResult unprepareHeader(StreamHandle stream, StreamHeader& header, std::uint32_t flags) override;
    MmResult close(StreamHandle stream, std::uint32_t flags) override;
    std::vector<FormatDetails> convertibleFormats(const std::uint8_t* source, std::uint32_t sourceLength) override;

private:
    class Stream;
    Stream* find(StreamHandle stream);

    std::map<StreamHandle, std::unique_ptr<Stream>> streams_;
    StreamHandle nextHandle_ = 1;
};

}  // namespace sonivell::platform::linux_
