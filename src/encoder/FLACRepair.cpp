#include "encoder/FLACRepair.h"

#include <FLAC++/decoder.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace sonivell {

namespace {

// The stream info block right after "fLaC", as the encoder writes it: its
// length field at body bytes 13 (low nibble) to 17, the checksum at 18 to 33.
constexpr std::uint64_t kStreamInfoBody = 8;
constexpr std::uint64_t kLengthOffset = kStreamInfoBody + 13;
constexpr std::uint64_t kChecksumOffset = kStreamInfoBody + 18;
constexpr std::uint64_t kMaxLength = (std::uint64_t{1} << 36) - 1;

// Reads every frame, counting the samples of those that decode and where
// the last of them ends.
class FrameCounter final : public FLAC::Decoder::File {
public:
    bool haveStreamInfo = false;
    std::uint64_t toldLength = 0;
    std::uint32_t bitsPerSample = 0;
    std::uint64_t sampleFrames = 0;
    std::uint64_t framesDecoded = 0;

protected:
    ::FLAC__StreamDecoderWriteStatus write_callback(const ::FLAC__Frame* frame,
                                                    const FLAC__int32* const /*buffer*/[]) override {
        sampleFrames += frame->header.blocksize;
        ++framesDecoded;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    void metadata_callback(const ::FLAC__StreamMetadata* metadata) override {
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
        haveStreamInfo = true;
        toldLength = metadata->data.stream_info.total_samples;
        bitsPerSample = metadata->data.stream_info.bits_per_sample;
    }
    // A frame that does not decode is skipped; only whole frames count.
    void error_callback(::FLAC__StreamDecoderErrorStatus /*status*/) override {}
};

bool startsWithStreamInfo(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::array<unsigned char, 5> head{};
    const bool read = std::fread(head.data(), 1, head.size(), file) == head.size();
    std::fclose(file);
    // "fLaC", then a block of type 0 (stream info).
    return read && std::memcmp(head.data(), "fLaC", 4) == 0 && (head[4] & 0x7F) == 0;
}

}  // namespace

FLACRepairReport RepairFLAC(platform::Files& files, const std::string& path) {
    FLACRepairReport report;
    if (!startsWithStreamInfo(path)) return report;

    FrameCounter counter;
    counter.set_md5_checking(false);
    if (counter.init(path) != FLAC__STREAM_DECODER_INIT_STATUS_OK || !counter.process_until_end_of_metadata() ||
        !counter.haveStreamInfo) {
        report.result = counter.haveStreamInfo ? FLACRepairResult::Failed : FLACRepairResult::NotFLAC;
        return report;
    }
    FLAC__uint64 goodEnd = 0;
    if (!counter.get_decode_position(&goodEnd)) {
        report.result = FLACRepairResult::Failed;
        return report;
    }
    for (;;) {
        const std::uint64_t before = counter.framesDecoded;
        bool ok = counter.process_single();
        if (counter.framesDecoded != before && !counter.get_decode_position(&goodEnd)) ok = false;
        if (!ok || counter.get_state() == FLAC__STREAM_DECODER_END_OF_STREAM) break;
    }
    const bool readToEnd = counter.get_state() == FLAC__STREAM_DECODER_END_OF_STREAM;
    const std::uint32_t bits = counter.bitsPerSample;
    const std::uint64_t toldLength = counter.toldLength;
    counter.finish();
    if (!readToEnd) {
        report.result = FLACRepairResult::Failed;
        return report;
    }

    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        report.result = FLACRepairResult::Failed;
        return report;
    }
    report.sampleFrames = counter.sampleFrames;
    report.bytesCut = size > goodEnd ? size - goodEnd : 0;
    if (report.bytesCut == 0 && toldLength == report.sampleFrames) {
        report.result = FLACRepairResult::Complete;
        return report;
    }

    const platform::FileHandle file =
        files.createFile(path, platform::GENERIC_READ | platform::GENERIC_WRITE,
                         platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE, platform::OPEN_EXISTING);
    if (file == platform::INVALID_HANDLE_VALUE) {
        report.result = FLACRepairResult::Failed;
        return report;
    }
    bool ok = true;
    if (report.bytesCut > 0)
        ok = files.setFilePointer(file, static_cast<std::int64_t>(goodEnd), platform::FILE_BEGIN) ==
                 static_cast<std::int64_t>(goodEnd) &&
             files.setEndOfFile(file);
    if (toldLength != report.sampleFrames) {
        // A length past what the field holds stays "unknown"; a checksum
        // written for other audio would fail every check.
        const std::uint64_t length = report.sampleFrames <= kMaxLength ? report.sampleFrames : 0;
        const std::array<std::uint8_t, 5> lengthField{
            static_cast<std::uint8_t>((((bits - 1) & 0x0F) << 4) | ((length >> 32) & 0x0F)),
            static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
            static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
        const std::array<std::uint8_t, 16> unsetChecksum{};
        std::uint32_t written = 0;
        ok = ok && files.writeFileAt(file, kLengthOffset, lengthField.data(), lengthField.size(), written) &&
             files.writeFileAt(file, kChecksumOffset, unsetChecksum.data(), unsetChecksum.size(), written);
    }
    files.closeHandle(file);
    report.result = ok ? FLACRepairResult::Repaired : FLACRepairResult::Failed;
    return report;
}

}  // namespace sonivell
