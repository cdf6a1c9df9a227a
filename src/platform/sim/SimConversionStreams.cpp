/*
 * Simulates audio conversion streams in memory. open checks the two format records and hands out
 * numbered handles; size, prepareHeader, convert and unprepareHeader act on a handle's stream, and
 * close drops it. Each call is appended to calls_ with its operation, stream, flags, a length and
 * the result it returns. Queued failures for an operation come before any other check and are used
 * up one per call. When script_ is set, it decides convert's result after the handle and
 * preparation checks. Prepared headers are tracked by address, so a header must stay in place
 * between prepare and unprepare.
 */
#include "platform/sim/SimConversionStreams.h"

#include <algorithm>
#include <cstring>

namespace sonivell::platform::sim {

namespace {

// Formats compare by their fixed 16 bytes (tag to bits per sample).
bool sameFormat(const std::uint8_t* a, std::uint32_t aLength, const std::uint8_t* b, std::uint32_t bLength) {
    // Null records, or records shorter than 16 bytes, never match, not even each other.
    return a != nullptr && b != nullptr && aLength >= 16 && bLength >= 16 && std::memcmp(a, b, 16) == 0;
}

std::uint32_t blockAlign(const std::uint8_t* record) {
    // Reads a little-endian 16-bit value from bytes 12 and 13, so bytes 04 00 give 4; the record
    // must hold at least 14 bytes.
    return static_cast<std::uint32_t>(record[12] | (record[13] << 8));
}

}  // namespace

MmResult SimConversionStreams::record(Op op, StreamHandle stream, std::uint32_t flags, std::uint32_t length,
                                      MmResult result) {
    calls_.push_back({op, stream, flags, length, result});
    return result;
}

bool SimConversionStreams::failing(Op op, MmResult& code) {
    const auto it = failures_.find(op);
    // A queued failure fires once per call while its count lasts; at zero the entry stays in the
    // map but no longer fires.
    if (it == failures_.end() || it->second.second <= 0) return false;
    --it->second.second;
    code = it->second.first;
    return true;
}

std::vector<SimConversionStreams::Op> SimConversionStreams::ops() const {
    std::vector<Op> result;
    for (const auto& c : calls_) result.push_back(c.op);
    return result;
}

MmResult SimConversionStreams::open(StreamHandle& stream, const std::uint8_t* source, std::uint32_t sourceLength,
                                    const std::uint8_t* destination, std::uint32_t destinationLength,
                                    std::uint32_t flags) {
    MmResult code = MMSYSERR_NOERROR;
    // A failed open records stream 0 and leaves the caller's handle untouched; the length recorded
    // is the destination's.
    if (failing(Op::Open, code)) return record(Op::Open, 0, flags, destinationLength, code);
    // A block alignment of zero is refused, and so is any record shorter than 16 bytes.
    if (source == nullptr || destination == nullptr || sourceLength < 16 || destinationLength < 16 ||
        blockAlign(source) == 0)
        return record(Op::Open, 0, flags, destinationLength, MMSYSERR_INVALPARAM);
    Stream s;
    // Identical formats open without being listed; a different destination must match one of
    // accepted_, and the source is not checked against that list.
    s.identical = sameFormat(source, sourceLength, destination, destinationLength);
    const bool accepted = std::any_of(accepted_.begin(), accepted_.end(), [&](const FormatDetails& f) {
        return sameFormat(f.record.data(), static_cast<std::uint32_t>(f.record.size()), destination, destinationLength);
    });
    if (!s.identical && !accepted) return record(Op::Open, 0, flags, destinationLength, ACMERR_NOTPOSSIBLE);
    // Handles come from a counter and are not reused after close.
    const StreamHandle handle = next_++;
    streams_[handle] = s;
    stream = handle;
    return record(Op::Open, handle, flags, destinationLength, MMSYSERR_NOERROR);
}

MmResult SimConversionStreams::size(StreamHandle stream, std::uint32_t input, std::uint32_t& output,
                                    std::uint32_t flags) {
    MmResult code = MMSYSERR_NOERROR;
    if (failing(Op::Size, code)) return record(Op::Size, stream, flags, input, code);
    const auto it = streams_.find(stream);
    if (it == streams_.end()) return record(Op::Size, stream, flags, input, MMSYSERR_INVALHANDLE);
    if (it->second.identical) {
        output = input;
    } else {
        // The product is formed in 64 bits. With sizeNumerator_ 3 and sizeDenominator_ 2, a source
        // query of 10 gives (30 + 1) / 2 = 15; with any other flags the ratio is inverted, giving
        // (20 + 2) / 3 = 7, rounded up.
        const std::uint64_t n = flags == ACM_STREAMSIZEF_SOURCE ? sizeNumerator_ : sizeDenominator_;
        const std::uint64_t d = flags == ACM_STREAMSIZEF_SOURCE ? sizeDenominator_ : sizeNumerator_;
        output = static_cast<std::uint32_t>((input * n + d - 1) / d);
    }
    return record(Op::Size, stream, flags, input, MMSYSERR_NOERROR);
}

MmResult SimConversionStreams::prepareHeader(StreamHandle stream, StreamHeader& header, std::uint32_t flags) {
    MmResult code = MMSYSERR_NOERROR;
    if (failing(Op::PrepareHeader, code)) return record(Op::PrepareHeader, stream, flags, header.cbSrcLength, code);
    if (!streams_.count(stream)) return record(Op::PrepareHeader, stream, flags, header.cbSrcLength, MMSYSERR_INVALHANDLE);
    // A header whose cbStruct is too small is refused, and so is one already prepared at the same
    // address.
    if (header.cbStruct < kStreamHeaderSize || prepared_.count(&header))
        return record(Op::PrepareHeader, stream, flags, header.cbSrcLength, MMSYSERR_INVALPARAM);
    prepared_.insert(&header);
    header.fdwStatus |= ACMSTREAMHEADER_STATUSF_PREPARED;
    return record(Op::PrepareHeader, stream, flags, header.cbSrcLength, MMSYSERR_NOERROR);
}

MmResult SimConversionStreams::convert(StreamHandle stream, StreamHeader& header, std::uint32_t flags) {
    MmResult code = MMSYSERR_NOERROR;
    if (failing(Op::Convert, code)) {
        // A queued failure clears the used counts, so a caller that reads them sees nothing
        // consumed.
        header.cbSrcLengthUsed = 0;
        header.cbDstLengthUsed = 0;
        return record(Op::Convert, stream, flags, header.cbSrcLength, code);
    }
    const auto it = streams_.find(stream);
    if (it == streams_.end()) return record(Op::Convert, stream, flags, header.cbSrcLength, MMSYSERR_INVALHANDLE);
    if (!prepared_.count(&header)) return record(Op::Convert, stream, flags, header.cbSrcLength, ACMERR_UNPREPARED);
    // The script gets the header after the checks; the used counts and the status are left to it.
    if (script_) return record(Op::Convert, stream, flags, header.cbSrcLength, script_(header, flags));
    header.cbSrcLengthUsed = 0;
    header.cbDstLengthUsed = 0;
    // Only identical formats copy bytes, through memmove, so overlapping buffers work. Other
    // streams report nothing used but are still marked done.
    if (it->second.identical) {
        const std::uint32_t n = std::min(header.cbSrcLength, header.cbDstLength);
        if (n > 0) std::memmove(header.pbDst, header.pbSrc, n);
        header.cbSrcLengthUsed = n;
        header.cbDstLengthUsed = n;
    }
    header.fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return record(Op::Convert, stream, flags, header.cbSrcLength, MMSYSERR_NOERROR);
}

MmResult SimConversionStreams::unprepareHeader(StreamHandle stream, StreamHeader& header, std::uint32_t flags) {
    MmResult code = MMSYSERR_NOERROR;
    if (failing(Op::UnprepareHeader, code)) return record(Op::UnprepareHeader, stream, flags, 0, code);
    if (!streams_.count(stream)) return record(Op::UnprepareHeader, stream, flags, 0, MMSYSERR_INVALHANDLE);
    // Unpreparing a header that is not prepared, or unpreparing it twice, gives ACMERR_UNPREPARED.
    if (prepared_.erase(&header) == 0) return record(Op::UnprepareHeader, stream, flags, 0, ACMERR_UNPREPARED);
    header.fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return record(Op::UnprepareHeader, stream, flags, 0, MMSYSERR_NOERROR);
}

MmResult SimConversionStreams::close(StreamHandle stream, std::uint32_t flags) {
    MmResult code = MMSYSERR_NOERROR;
    if (failing(Op::Close, code)) return record(Op::Close, stream, flags, 0, code);
    // prepared_ is not keyed by stream, so headers prepared on this stream stay prepared after it
    // closes.
    return record(Op::Close, stream, flags, 0, streams_.erase(stream) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE);
}

std::vector<FormatDetails> SimConversionStreams::convertibleFormats(const std::uint8_t* source,
                                                                    std::uint32_t sourceLength) {
    // This is recorded before the work and always as success; queued failures do not apply to this
    // operation.
    record(Op::ConvertibleFormats, 0, 0, sourceLength, MMSYSERR_NOERROR);
    std::vector<FormatDetails> formats;
    // The source comes first, as a copy of all its bytes, when it holds at least 16 bytes; each
    // accepted format follows in order.
    if (source != nullptr && sourceLength >= 16)
        formats.push_back({std::vector<std::uint8_t>(source, source + sourceLength), "PCM", "the source format"});
    formats.insert(formats.end(), accepted_.begin(), accepted_.end());
    return formats;
}

}  // namespace sonivell::platform::sim
