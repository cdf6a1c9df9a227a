#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace sonivell::platform {

// An open conversion stream; 0 when none.
using StreamHandle = std::uintptr_t;

// Results beside the MMSYSERR_ codes.
inline constexpr MmResult ACMERR_NOTPOSSIBLE = 512;  // no conversion between these formats
inline constexpr MmResult ACMERR_BUSY = 513;
inline constexpr MmResult ACMERR_UNPREPARED = 514;   // header not prepared for this stream
inline constexpr MmResult ACMERR_CANCELED = 515;     // the user cancelled a dialog

// Flags of size().
inline constexpr std::uint32_t ACM_STREAMSIZEF_SOURCE = 0;       // input is a source length
inline constexpr std::uint32_t ACM_STREAMSIZEF_DESTINATION = 1;  // input is a destination length
// Flags of convert().
inline constexpr std::uint32_t ACM_STREAMCONVERTF_BLOCKALIGN = 0x04;  // whole source blocks only
inline constexpr std::uint32_t ACM_STREAMCONVERTF_START = 0x10;
inline constexpr std::uint32_t ACM_STREAMCONVERTF_END = 0x20;  // flush what the stream still holds
// Status bits of a header.
inline constexpr std::uint32_t ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
inline constexpr std::uint32_t ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;
// Enumeration flag: formats the given format can be converted to.
inline constexpr std::uint32_t ACM_FORMATENUMF_CONVERT = 0x00100000;

inline constexpr std::uint32_t kStreamHeaderSize = 84;

// The buffers of one conversion: the caller owns both and fills in the
// lengths; convert() reports how much of each it used.
struct StreamHeader {
    std::uint32_t cbStruct = 0;
    std::uint32_t fdwStatus = 0;
    std::uint8_t* pbSrc = nullptr;  // not owned
    std::uint32_t cbSrcLength = 0;
    std::uint32_t cbSrcLengthUsed = 0;
    std::uint8_t* pbDst = nullptr;  // not owned
    std::uint32_t cbDstLength = 0;
    std::uint32_t cbDstLengthUsed = 0;
};

// A format the service offers: its record (format record layout, little
// endian), the name of its tag ("PCM") and a description of its attributes.
struct FormatDetails {
    std::vector<std::uint8_t> record;
    std::string tagName;
    std::string description;
};

// Conversion streams between audio formats, synchronous, one caller at a
// time. Formats are passed as format records (18 bytes for PCM, or more with
// extra data). Every call returns 0 on success or an error code.
class ConversionStreams {
public:
    virtual ~ConversionStreams() = default;

    // Opens a stream from source to destination. ACMERR_NOTPOSSIBLE when the
    // service cannot convert between the two; stream is set only on success.
    virtual MmResult open(StreamHandle& stream, const std::uint8_t* source, std::uint32_t sourceLength,
                          const std::uint8_t* destination, std::uint32_t destinationLength,
                          std::uint32_t flags) = 0;
    // With ACM_STREAMSIZEF_SOURCE: the destination room that input source
    // bytes may need, including what the stream may still hold back from
    // earlier calls. With ACM_STREAMSIZEF_DESTINATION: the source bytes that
    // fill at most input destination bytes.
    virtual MmResult size(StreamHandle stream, std::uint32_t input, std::uint32_t& output,
                          std::uint32_t flags) = 0;
    // Prepares a header for convert(); the lengths it holds now are the most
    // that later conversions with it may use.
    virtual MmResult prepareHeader(StreamHandle stream, StreamHeader& header, std::uint32_t flags) = 0;
    // Converts cbSrcLength bytes of pbSrc into pbDst and sets both "used"
    // lengths. ACM_STREAMCONVERTF_BLOCKALIGN consumes whole source blocks
    // only; ACM_STREAMCONVERTF_END also returns what the stream held back.
    virtual MmResult convert(StreamHandle stream, StreamHeader& header, std::uint32_t flags) = 0;
    virtual MmResult unprepareHeader(StreamHandle stream, StreamHeader& header, std::uint32_t flags) = 0;
    virtual MmResult close(StreamHandle stream, std::uint32_t flags) = 0;

    // The formats that open() accepts as destination for this source, in the
    // order a format dialog lists them; empty when there is none.
    [[nodiscard]] virtual std::vector<FormatDetails> convertibleFormats(const std::uint8_t* source,
                                                                        std::uint32_t sourceLength) = 0;
};

}  // namespace sonivell::platform
