#include "encoder/FLACRepair.h"

#include <FLAC++/decoder.h>

#include <array>
#include <algorithm>
#include <cstring>

namespace sonivell {

namespace {

// The stream info block right after "fLaC", as the encoder writes it: its
// length field at body bytes 13 (low nibble) to 17, the checksum at 18 to 33.
constexpr std::uint64_t kStreamInfoBody = 8;
constexpr std::uint64_t kLengthOffset = kStreamInfoBody + 13;
constexpr std::uint64_t kChecksumOffset = kStreamInfoBody + 18;
constexpr std::uint64_t kMaxLength = (std::uint64_t{1} << 36) - 1;

// The encoder writes 16-bit samples, one to eight channels; any other
// stream info is not one of ours and is not written into.
constexpr std::uint32_t kBitsPerSample = 16;
constexpr std::uint32_t kMaxChannels = 8;

// Reads every frame of the open file through the file service, counting the
// samples of those that decode and where the last of them ends. It reads no
// further than the length the file had when opened.
class FrameCounter final : public FLAC::Decoder::Stream {
public:
    FrameCounter(platform::Files& files, platform::FileHandle file, std::uint64_t length)
        : files_(files), file_(file), length_(length) {}

    bool haveStreamInfo = false;
    bool oursByStreamInfo = false;
    std::uint64_t toldLength = 0;
    std::uint32_t bitsPerSample = 0;
    std::uint64_t sampleFrames = 0;
    std::uint64_t framesDecoded = 0;
    bool readFailed = false;

protected:
    ::FLAC__StreamDecoderReadStatus read_callback(FLAC__byte buffer[], size_t* bytes) override {
        if (position_ >= length_) {
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }
        const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>({*bytes, length_ - position_, 1u << 20}));
        std::uint32_t got = 0;
        if (want == 0 || !files_.readFileAt(file_, position_, buffer, want, got)) {
            readFailed = true;
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }
        position_ += got;
        *bytes = got;
        return got == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }
    ::FLAC__StreamDecoderSeekStatus seek_callback(FLAC__uint64 offset) override {
        if (offset > length_) return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
        position_ = offset;
        return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
    }
    ::FLAC__StreamDecoderTellStatus tell_callback(FLAC__uint64* offset) override {
        *offset = position_;
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }
    ::FLAC__StreamDecoderLengthStatus length_callback(FLAC__uint64* length) override {
        *length = length_;
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }
    bool eof_callback() override { return position_ >= length_; }

    ::FLAC__StreamDecoderWriteStatus write_callback(const ::FLAC__Frame* frame,
                                                    const FLAC__int32* const /*buffer*/[]) override {
        sampleFrames += frame->header.blocksize;
        ++framesDecoded;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    void metadata_callback(const ::FLAC__StreamMetadata* metadata) override {
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
        const auto& info = metadata->data.stream_info;
        haveStreamInfo = true;
        toldLength = info.total_samples;
        bitsPerSample = info.bits_per_sample;
        oursByStreamInfo = info.bits_per_sample == kBitsPerSample && info.channels >= 1 && info.channels <= kMaxChannels;
    }
    // A frame that does not decode is skipped; only whole frames count.
    void error_callback(::FLAC__StreamDecoderErrorStatus /*status*/) override {}

private:
    platform::Files& files_;
    platform::FileHandle file_;
    std::uint64_t length_;
    std::uint64_t position_ = 0;
};

bool startsWithStreamInfo(platform::Files& files, platform::FileHandle file) {
    std::array<unsigned char, 5> head{};
    std::uint32_t read = 0;
    // "fLaC", then a block of type 0 (stream info).
    return files.readFileAt(file, 0, head.data(), head.size(), read) && read == head.size() &&
           std::memcmp(head.data(), "fLaC", 4) == 0 && (head[4] & 0x7F) == 0;
}

// The file's handle, closed when it goes: for reading and writing where
// permitted, else for reading only. A link under the recording's name is
// not followed; a FIFO or device is not opened.
class RepairFile {
public:
    RepairFile(platform::Files& files, const std::string& path) : files_(files) {
        constexpr std::uint32_t kShare = platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE;
        constexpr std::uint32_t kOpen = platform::OPEN_EXISTING | platform::OPEN_NO_FOLLOW;
        handle_ = files.createFile(path, platform::GENERIC_READ | platform::GENERIC_WRITE, kShare, kOpen);
        writable_ = handle_ != platform::INVALID_HANDLE_VALUE;
        if (!writable_) handle_ = files.createFile(path, platform::GENERIC_READ, kShare, kOpen);
    }
    ~RepairFile() {
        if (handle_ != platform::INVALID_HANDLE_VALUE) files_.closeHandle(handle_);
    }
    RepairFile(const RepairFile&) = delete;
    RepairFile& operator=(const RepairFile&) = delete;
    [[nodiscard]] platform::FileHandle handle() const { return handle_; }
    [[nodiscard]] bool isOpen() const { return handle_ != platform::INVALID_HANDLE_VALUE; }
    [[nodiscard]] bool writable() const { return writable_; }

private:
    platform::Files& files_;
    platform::FileHandle handle_ = platform::INVALID_HANDLE_VALUE;
    bool writable_ = false;
};

}  // namespace

FLACRepairReport RepairFLAC(platform::Files& files, const std::string& path) {
    FLACRepairReport report;
    const RepairFile file(files, path);
    if (!file.isOpen() || !startsWithStreamInfo(files, file.handle())) return report;
    const std::int64_t size = files.getFileSize(file.handle());
    if (size < 0) {
        report.result = FLACRepairResult::Failed;
        return report;
    }

    FrameCounter counter(files, file.handle(), static_cast<std::uint64_t>(size));
    counter.set_md5_checking(false);
    if (counter.init() != FLAC__STREAM_DECODER_INIT_STATUS_OK || !counter.process_until_end_of_metadata() ||
        !counter.haveStreamInfo || !counter.oursByStreamInfo) {
        // Stream info of another writer: not a recording of ours, left alone.
        const bool ours = counter.haveStreamInfo && counter.oursByStreamInfo;
        report.result = counter.readFailed || ours ? FLACRepairResult::Failed : FLACRepairResult::NotFLAC;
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
    const bool readToEnd = counter.get_state() == FLAC__STREAM_DECODER_END_OF_STREAM && !counter.readFailed;
    const std::uint32_t bits = counter.bitsPerSample;
    const std::uint64_t toldLength = counter.toldLength;
    counter.finish();
    if (!readToEnd) {
        report.result = FLACRepairResult::Failed;
        return report;
    }

    report.sampleFrames = counter.sampleFrames;
    const auto length = static_cast<std::uint64_t>(size);
    report.bytesCut = length > goodEnd ? length - goodEnd : 0;
    if (report.bytesCut == 0 && toldLength == report.sampleFrames) {
        report.result = FLACRepairResult::Complete;
        return report;
    }
    if (!file.writable()) {
        report.result = FLACRepairResult::Failed;
        return report;
    }

    bool ok = true;
    if (report.bytesCut > 0)
        ok = files.setFilePointer(file.handle(), static_cast<std::int64_t>(goodEnd), platform::FILE_BEGIN) ==
                 static_cast<std::int64_t>(goodEnd) &&
             files.setEndOfFile(file.handle());
    if (toldLength != report.sampleFrames) {
        // A length past what the field holds stays "unknown"; a checksum
        // written for other audio would fail every check.
        const std::uint64_t told = report.sampleFrames <= kMaxLength ? report.sampleFrames : 0;
        const std::array<std::uint8_t, 5> lengthField{
            static_cast<std::uint8_t>((((bits - 1) & 0x0F) << 4) | ((told >> 32) & 0x0F)),
            static_cast<std::uint8_t>(told >> 24), static_cast<std::uint8_t>(told >> 16),
            static_cast<std::uint8_t>(told >> 8), static_cast<std::uint8_t>(told)};
        const std::array<std::uint8_t, 16> unsetChecksum{};
        std::uint32_t written = 0;
        ok = ok && files.writeFileAt(file.handle(), kLengthOffset, lengthField.data(), lengthField.size(), written) &&
             files.writeFileAt(file.handle(), kChecksumOffset, unsetChecksum.data(), unsetChecksum.size(), written);
    }
    report.result = ok ? FLACRepairResult::Repaired : FLACRepairResult::Failed;
    return report;
}

}  // namespace sonivell
