/*
 * Wraps the audio compression manager's stream calls behind handles of this class's own, and
 * checks arguments before each call reaches ACM. open validates both format records, copies them
 * into aligned WAVEFORMATEX storage and opens a non-real-time ACM stream. prepareHeader pairs each
 * caller header with a heap-held system header. convert copies the caller's lengths into that
 * system header, converts, and copies the results back, while unprepareHeader and close undo the
 * preparation. Prepared headers are tracked per stream by the caller header's address, so a header
 * must be prepared before convert and unprepared before its buffers go away.
 */
#include "platform/win32/AcmConversionStreams.h"

#include <cstring>
#include <optional>
#include <string>

#include "platform/win32/WideText.h"

// After our own headers: windows.h makes macros of names they declare.
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>

namespace sonivell::platform::win32 {

namespace {

// These asserts pin the system's constant values, so a mismatch with the values shared through the
// interface fails the build instead of misreporting results or flags.
static_assert(ACMERR_NOTPOSSIBLE == 512 && ACMERR_BUSY == 513 && ACMERR_UNPREPARED == 514 && ACMERR_CANCELED == 515);
static_assert(ACM_STREAMCONVERTF_BLOCKALIGN == 0x04 && ACM_STREAMCONVERTF_START == 0x10 &&
              ACM_STREAMCONVERTF_END == 0x20);
static_assert(ACMSTREAMHEADER_STATUSF_DONE == 0x00010000 && ACMSTREAMHEADER_STATUSF_PREPARED == 0x00020000);

// These are the only flags convert passes on to ACM; any other bit is rejected with
// MMSYSERR_INVALFLAG.
constexpr std::uint32_t kConvertFlags =
    ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END;

// A format record copied where ACM can read it as a WAVEFORMATEX (aligned,
// with cbSize present); nothing when the record is too short for what it says.
class Record {
public:
    static std::optional<Record> read(const std::uint8_t* bytes, std::uint32_t length) {
        // Sixteen bytes is the smallest record taken: the WAVEFORMATEX fields that come before
        // cbSize.
        if (bytes == nullptr || length < 16) return std::nullopt;
        std::uint16_t extra = 0;
        if (length >= 18) std::memcpy(&extra, bytes + 16, sizeof extra);
        // A plain PCM record may stop before cbSize, or say nothing more.
        std::uint16_t tag = 0;
        std::memcpy(&tag, bytes, sizeof tag);
        // For PCM, any cbSize in the record is ignored and the copy's cbSize is set to 0.
        if (tag == WAVE_FORMAT_PCM) extra = 0;
        // The record must hold all 18+extra bytes it claims, except that a short PCM record is
        // padded. A 16-byte PCM record gives 18 > 18, which is false, so it is kept. A 20-byte
        // record with cbSize 4 needs 22 bytes and is refused.
        if (18u + extra > std::max<std::uint32_t>(length, 18)) return std::nullopt;
        Record record;
        // The record is stored as 64-bit words for alignment, rounded up: 18+2 bytes need (20+7)/8
        // = 3 words, and bytes past the copied length stay zero.
        record.words_.assign((18u + extra + 7) / 8, 0);
        std::memcpy(record.words_.data(), bytes, std::min<std::uint32_t>(length, 18u + extra));
        record.format()->cbSize = extra;
        return record;
    }
    WAVEFORMATEX* format() { return reinterpret_cast<WAVEFORMATEX*>(words_.data()); }

private:
    std::vector<std::uint64_t> words_;
};

// ACM opens PCM records whose sizes do not add up, and would write files
// that no player reads right.
bool consistent(const WAVEFORMATEX& f) {
    // Only PCM is checked; records with other tags are left for ACM to judge.
    if (f.wFormatTag != WAVE_FORMAT_PCM) return true;
    if (f.nChannels < 1 || f.nSamplesPerSec < 1 || f.wBitsPerSample < 8 || f.wBitsPerSample % 8 != 0) return false;
    // For 16-bit stereo at 44100 Hz, align is 2*2 = 4 and nAvgBytesPerSec must be 4*44100 =
    // 176400. The product is taken in 64 bits so it cannot wrap.
    const std::uint32_t align = f.wBitsPerSample / 8u * f.nChannels;
    return f.nBlockAlign == align &&
           static_cast<std::uint64_t>(f.nAvgBytesPerSec) == static_cast<std::uint64_t>(align) * f.nSamplesPerSec;
}

}  // namespace

// The system's header that stands for one of ours, and the lengths it was
// prepared with.
struct Prepared {
    // The header is owned by pointer so the address handed to ACM at prepare time stays the same
    // until unprepare.
    std::unique_ptr<ACMSTREAMHEADER> system;
    // These are the lengths from prepare time: convert may use lengths up to them, and unprepare
    // restores them.
    DWORD sourceLength = 0;
    DWORD destinationLength = 0;
};

struct AcmConversionStreams::Stream {
    HACMSTREAM system = nullptr;
    // Keyed by the caller's header address, so each caller header has at most one system header on
    // a stream.
    std::map<StreamHeader*, Prepared> prepared;

    // ACM unprepares a header only with the lengths it was prepared with.
    MMRESULT unprepare(Prepared& p) {
        p.system->cbSrcLength = p.sourceLength;
        p.system->cbDstLength = p.destinationLength;
        return acmStreamUnprepareHeader(system, p.system.get(), 0);
    }
};

AcmConversionStreams::AcmConversionStreams() = default;

// Unprepare results are not checked here; each stream is closed after all of its headers.
AcmConversionStreams::~AcmConversionStreams() {
    for (auto& [handle, stream] : streams_) {
        for (auto& [header, prepared] : stream->prepared) stream->unprepare(prepared);
        acmStreamClose(stream->system, 0);
    }
}

AcmConversionStreams::Stream* AcmConversionStreams::find(StreamHandle stream) {
    const auto it = streams_.find(stream);
    return it == streams_.end() ? nullptr : it->second.get();
}

MmResult AcmConversionStreams::open(StreamHandle& stream, const std::uint8_t* source, std::uint32_t sourceLength,
                                    const std::uint8_t* destination, std::uint32_t destinationLength,
                                    std::uint32_t flags) {
    auto from = Record::read(source, sourceLength);
    auto to = Record::read(destination, destinationLength);
    // Nonzero flags are reported before bad records, so a call with both problems gets
    // MMSYSERR_INVALFLAG.
    if (!from || !to || flags != 0) return flags != 0 ? MMSYSERR_INVALFLAG : MMSYSERR_INVALPARAM;
    if (!consistent(*from->format()) || !consistent(*to->format())) return ACMERR_NOTPOSSIBLE;
    HACMSTREAM opened = nullptr;
    // Not in real time: the encoder converts as fast as it can, off the sound card's clock.
    const MMRESULT result =
        acmStreamOpen(&opened, nullptr, from->format(), to->format(), nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
    if (result != MMSYSERR_NOERROR) return result;
    auto created = std::make_unique<Stream>();
    created->system = opened;
    // The handle is written only after ACM opened the stream, and each open takes the next counter
    // value.
    stream = nextHandle_++;
    streams_[stream] = std::move(created);
    return MMSYSERR_NOERROR;
}

MmResult AcmConversionStreams::size(StreamHandle stream, std::uint32_t input, std::uint32_t& output,
                                    std::uint32_t flags) {
    Stream* s = find(stream);
    if (s == nullptr) return MMSYSERR_INVALHANDLE;
    // Exactly one of the two directions is accepted, never a combination; output is left untouched
    // when ACM fails.
    if (flags != ACM_STREAMSIZEF_SOURCE && flags != ACM_STREAMSIZEF_DESTINATION) return MMSYSERR_INVALFLAG;
    DWORD result = 0;
    const MMRESULT status = acmStreamSize(s->system, input, &result,
                                          flags == ACM_STREAMSIZEF_SOURCE ? ACM_STREAMSIZEF_SOURCE : ACM_STREAMSIZEF_DESTINATION);
    if (status == MMSYSERR_NOERROR) output = result;
    return status;
}

MmResult AcmConversionStreams::prepareHeader(StreamHandle stream, StreamHeader& header, std::uint32_t flags) {
    Stream* s = find(stream);
    if (s == nullptr) return MMSYSERR_INVALHANDLE;
    if (flags != 0) return MMSYSERR_INVALFLAG;
    // The header must be at least the interface's header size, and a null buffer is allowed only
    // with a zero length.
    if (header.cbStruct < kStreamHeaderSize) return MMSYSERR_INVALPARAM;
    if ((header.pbSrc == nullptr && header.cbSrcLength > 0) || (header.pbDst == nullptr && header.cbDstLength > 0)) {
        return MMSYSERR_INVALPARAM;
    }
    // A header already prepared on this stream is refused rather than given a second system
    // header.
    if (s->prepared.count(&header) != 0) return MMSYSERR_INVALPARAM;
    auto system = std::make_unique<ACMSTREAMHEADER>();
    system->cbStruct = sizeof(ACMSTREAMHEADER);
    system->pbSrc = header.pbSrc;
    system->cbSrcLength = header.cbSrcLength;
    system->pbDst = header.pbDst;
    system->cbDstLength = header.cbDstLength;
    const MMRESULT result = acmStreamPrepareHeader(s->system, system.get(), 0);
    if (result != MMSYSERR_NOERROR) return result;
    // The prepared bit is set and the header recorded only after ACM succeeds, so a failed prepare
    // leaves nothing to unprepare.
    header.fdwStatus |= ACMSTREAMHEADER_STATUSF_PREPARED;
    s->prepared[&header] = Prepared{std::move(system), header.cbSrcLength, header.cbDstLength};
    return MMSYSERR_NOERROR;
}

MmResult AcmConversionStreams::convert(StreamHandle stream, StreamHeader& header, std::uint32_t flags) {
    Stream* s = find(stream);
    if (s == nullptr) return MMSYSERR_INVALHANDLE;
    if ((flags & ~kConvertFlags) != 0) return MMSYSERR_INVALFLAG;
    const auto it = s->prepared.find(&header);
    if (it == s->prepared.end()) return ACMERR_UNPREPARED;
    ACMSTREAMHEADER& system = *it->second.system;
    // The buffers stay those prepared; the lengths may shrink, not grow.
    if (header.pbSrc != system.pbSrc || header.pbDst != system.pbDst || header.cbSrcLength > it->second.sourceLength ||
        header.cbDstLength > it->second.destinationLength) {
        return MMSYSERR_INVALPARAM;
    }
    // For example, a header prepared with 4096 source bytes may convert 1024 of them, but not
    // 8192.
    system.cbSrcLength = header.cbSrcLength;
    system.cbDstLength = header.cbDstLength;
    // Used counts are cleared before each conversion, and the caller sees 0 for both when ACM
    // fails.
    system.cbSrcLengthUsed = 0;
    system.cbDstLengthUsed = 0;
    const MMRESULT result = acmStreamConvert(s->system, &system, flags);
    header.cbSrcLengthUsed = result == MMSYSERR_NOERROR ? system.cbSrcLengthUsed : 0;
    header.cbDstLengthUsed = result == MMSYSERR_NOERROR ? system.cbDstLengthUsed : 0;
    // Only the done bit is taken from ACM's header; the caller's other status bits, such as
    // prepared, are kept.
    header.fdwStatus = (header.fdwStatus & ~ACMSTREAMHEADER_STATUSF_DONE) | (system.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE);
    return result;
}

MmResult AcmConversionStreams::unprepareHeader(StreamHandle stream, StreamHeader& header, std::uint32_t flags) {
    Stream* s = find(stream);
    if (s == nullptr) return MMSYSERR_INVALHANDLE;
    if (flags != 0) return MMSYSERR_INVALFLAG;
    const auto it = s->prepared.find(&header);
    if (it == s->prepared.end()) return ACMERR_UNPREPARED;
    // On failure the header stays recorded and prepared, so unprepare can be tried again.
    const MMRESULT result = s->unprepare(it->second);
    if (result != MMSYSERR_NOERROR) return result;
    s->prepared.erase(it);
    header.fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MmResult AcmConversionStreams::close(StreamHandle stream, std::uint32_t flags) {
    Stream* s = find(stream);
    if (s == nullptr) return MMSYSERR_INVALHANDLE;
    if (flags != 0) return MMSYSERR_INVALFLAG;
    // Remaining headers are unprepared before the stream closes, with their results ignored. The
    // stream is dropped from the map whatever acmStreamClose returns.
    for (auto& [header, prepared] : s->prepared) s->unprepare(prepared);
    const MMRESULT result = acmStreamClose(s->system, 0);
    streams_.erase(stream);
    return result;
}

std::vector<FormatDetails> AcmConversionStreams::convertibleFormats(const std::uint8_t* source,
                                                                    std::uint32_t sourceLength) {
    std::vector<FormatDetails> formats;
    auto from = Record::read(source, sourceLength);
    if (!from) return formats;
    DWORD largest = 0;
    // Each enumerated format lands in a buffer of ACM's largest format size, or of WAVEFORMATEX's
    // size when the metric fails or is smaller.
    if (acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &largest) != MMSYSERR_NOERROR || largest < sizeof(WAVEFORMATEX)) {
        largest = sizeof(WAVEFORMATEX);
    }
    std::vector<std::uint64_t> room((largest + 7) / 8, 0);
    auto* format = reinterpret_cast<WAVEFORMATEX*>(room.data());
    std::memcpy(format, from->format(), sizeof(WAVEFORMATEX) + from->format()->cbSize);

    // This reaches the callback through the instance value, since the lambda captures nothing and
    // must convert to a plain function pointer.
    struct Found {
        std::vector<FormatDetails>* formats;
        WAVEFORMATEX* source;
    } found{&formats, from->format()};
    ACMFORMATDETAILSW details{};
    details.cbStruct = sizeof details;
    details.pwfx = format;
    details.cbwfx = largest;
    // With WAVE_FORMAT_UNKNOWN and ACM_FORMATENUMF_CONVERT, ACM lists formats of any tag that the
    // format in pwfx converts to.
    details.dwFormatTag = WAVE_FORMAT_UNKNOWN;
    const auto each = [](HACMDRIVERID, LPACMFORMATDETAILSW d, DWORD_PTR instance, DWORD) -> BOOL {
        auto& f = *reinterpret_cast<Found*>(instance);
        // Only what a stream really opens for (ACM lists some it cannot).
        if (acmStreamOpen(nullptr, nullptr, f.source, d->pwfx, nullptr, 0, 0, ACM_STREAMOPENF_QUERY) != MMSYSERR_NOERROR) {
            return TRUE;
        }
        ACMFORMATTAGDETAILSW tag{};
        tag.cbStruct = sizeof tag;
        tag.dwFormatTag = d->dwFormatTag;
        // This is the tag's display name, or an empty string when ACM gives no details for the
        // tag.
        std::string tagName = acmFormatTagDetailsW(nullptr, &tag, ACM_FORMATTAGDETAILSF_FORMATTAG) == MMSYSERR_NOERROR
                                  ? toUtf8(tag.szFormatTag)
                                  : std::string();
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(d->pwfx);
        // PCM records come back as 18 bytes with cbSize zeroed, as Record::read accepts them;
        // other records carry their cbSize extra bytes.
        const std::size_t length = d->pwfx->wFormatTag == WAVE_FORMAT_PCM ? 18 : sizeof(WAVEFORMATEX) + d->pwfx->cbSize;
        FormatDetails out{std::vector<std::uint8_t>(bytes, bytes + length), std::move(tagName), toUtf8(d->szFormat)};
        if (d->pwfx->wFormatTag == WAVE_FORMAT_PCM) out.record[16] = out.record[17] = 0;
        f.formats->push_back(std::move(out));
        // Returning TRUE keeps the enumeration going, both after a skipped format and after a kept
        // one.
        return TRUE;
    };
    // The enumeration's own result is ignored, so on failure the list holds whatever was found so
    // far.
    acmFormatEnumW(nullptr, &details, each, reinterpret_cast<DWORD_PTR>(&found), ACM_FORMATENUMF_CONVERT);
    return formats;
}

}  // namespace sonivell::platform::win32
