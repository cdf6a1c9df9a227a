#pragma once

#include <map>
#include <memory>

#include "platform/ConversionStreams.h"

namespace sonivell::platform::win32 {

// Conversion streams on the system's audio compression manager (msacm32):
// each call is the acmStream* call of the same name, with its result codes.
// Our header is not ACM's, so each prepared header has a system header of
// its own here, at a fixed address as ACM wants; the handles are ours.
// The conversions are ACM's as they are: its PCM converter changes rate
// without an anti-alias filter and makes mono by summing the channels
// (clipped), not by averaging them.
class AcmConversionStreams final : public ConversionStreams {
public:
    AcmConversionStreams();
    // Unprepares and closes what is still open.
    ~AcmConversionStreams() override;
    AcmConversionStreams(const AcmConversionStreams&) = delete;
    AcmConversionStreams& operator=(const AcmConversionStreams&) = delete;

    MmResult open(StreamHandle& stream, const std::uint8_t* source, std::uint32_t sourceLength,
                  const std::uint8_t* destination, std::uint32_t destinationLength, std::uint32_t flags) override;
    MmResult size(StreamHandle stream, std::uint32_t input, std::uint32_t& output, std::uint32_t flags) override;
    MmResult prepareHeader(StreamHandle stream, StreamHeader& header, std::uint32_t flags) override;
    MmResult convert(StreamHandle stream, StreamHeader& header, std::uint32_t flags) override;
    MmResult unprepareHeader(StreamHandle stream, StreamHeader& header, std::uint32_t flags) override;
    MmResult close(StreamHandle stream, std::uint32_t flags) override;
    std::vector<FormatDetails> convertibleFormats(const std::uint8_t* source, std::uint32_t sourceLength) override;

    [[nodiscard]] std::size_t openCount() const { return streams_.size(); }

private:
    struct Stream;
    Stream* find(StreamHandle stream);

    std::map<StreamHandle, std::unique_ptr<Stream>> streams_;
    StreamHandle nextHandle_ = 0x4100;
};

}  // namespace sonivell::platform::win32
