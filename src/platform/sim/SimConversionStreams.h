#pragma once

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "platform/ConversionStreams.h"

namespace sonivell::platform::sim {

// Conversion streams that pass identical formats through byte for byte and
// refuse every other pair, unless the test names a destination it accepts
// and scripts the conversion. Every call is recorded and can be made to fail.
class SimConversionStreams final : public ConversionStreams {
public:
    enum class Op { Open, Size, PrepareHeader, Convert, UnprepareHeader, Close, ConvertibleFormats };

    struct Call {
        Op op = Op::Open;
        StreamHandle stream = 0;
        std::uint32_t flags = 0;
        std::uint32_t length = 0;  // Size: input; Convert: cbSrcLength
        MmResult result = MMSYSERR_NOERROR;
    };

    // Scripted conversion for accepted (non-identical) destinations, or for
    // every stream once set: fills the header's used lengths.
    using ConvertScript = std::function<MmResult(StreamHeader& header, std::uint32_t flags)>;

    MmResult open(StreamHandle& stream, const std::uint8_t* source, std::uint32_t sourceLength,
                  const std::uint8_t* destination, std::uint32_t destinationLength, std::uint32_t flags) override;
    MmResult size(StreamHandle stream, std::uint32_t input, std::uint32_t& output, std::uint32_t flags) override;
    MmResult prepareHeader(StreamHandle stream, StreamHeader& header, std::uint32_t flags) override;
    MmResult convert(StreamHandle stream, StreamHeader& header, std::uint32_t flags) override;
    MmResult unprepareHeader(StreamHandle stream, StreamHeader& header, std::uint32_t flags) override;
    MmResult close(StreamHandle stream, std::uint32_t flags) override;
    std::vector<FormatDetails> convertibleFormats(const std::uint8_t* source, std::uint32_t sourceLength) override;

    // The next `times` calls of op return code (convert also uses nothing).
    void failNext(Op op, MmResult code, int times = 1) { failures_[op] = {code, times}; }
    // Destinations open() accepts besides the source's own format; the
    // format dialog of the tests offers the same list.
    void setAcceptedFormats(std::vector<FormatDetails> formats) { accepted_ = std::move(formats); }
    void setConvertScript(ConvertScript script) { script_ = std::move(script); }
    // size() answers input * numerator / denominator (rounded up) for
    // accepted destinations; identical formats answer input.
    void setSizeRatio(std::uint32_t numerator, std::uint32_t denominator) {
        sizeNumerator_ = numerator;
        sizeDenominator_ = denominator;
    }

    [[nodiscard]] const std::vector<Call>& calls() const { return calls_; }
    [[nodiscard]] std::vector<Op> ops() const;
    void clearCalls() { calls_.clear(); }
    [[nodiscard]] std::size_t openStreams() const { return streams_.size(); }
    [[nodiscard]] std::size_t preparedHeaders() const { return prepared_.size(); }

private:
    struct Stream {
        bool identical = false;
    };
    MmResult record(Op op, StreamHandle stream, std::uint32_t flags, std::uint32_t length, MmResult result);
    bool failing(Op op, MmResult& code);

    std::map<Op, std::pair<MmResult, int>> failures_;
    std::vector<FormatDetails> accepted_;
    ConvertScript script_;
    std::uint32_t sizeNumerator_ = 1;
    std::uint32_t sizeDenominator_ = 1;
    std::map<StreamHandle, Stream> streams_;
    std::set<const StreamHeader*> prepared_;
    StreamHandle next_ = 1;
    std::vector<Call> calls_;
};

}  // namespace sonivell::platform::sim
