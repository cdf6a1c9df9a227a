#include "encoder/EncoderFLAC.h"

#include <FLAC++/encoder.h>
#include <FLAC++/metadata.h>

#include <algorithm>
#include <array>
#include <limits>
#include <new>

namespace sonivell {

namespace {

constexpr std::uint32_t kBitsPerSample = 16;
// Level 5: the flac tool's default. Measured on an hour of speech-like
// stereo: about 0.44 of the WAV size at several hundred times real time;
// level 8 saves under 1 % more at half the speed.
constexpr std::uint32_t kCompressionLevel = 5;
constexpr std::int32_t kMaxChannels = 8;

// Where the stream info's length and checksum sit: after "fLaC" and the
// block's 4-byte header, at bytes 13 (low nibble) to 17 of its body.
constexpr std::uint64_t kStreamInfoBody = 8;
constexpr std::uint64_t kLengthOffset = kStreamInfoBody + 13;
constexpr std::uint64_t kStreamInfoEnd = kStreamInfoBody + 34;

}  // namespace

// libFLAC's encoder with its output handed to the owner.
class EncoderFLAC::Stream final : public FLAC::Encoder::Stream {
public:
    explicit Stream(EncoderFLAC& owner) : owner_(owner), padding_(kPaddingBytes) { metadata_[0] = &padding_; }
    // Stream's destructor finishes the stream through these callbacks, which
    // must not happen once this part of the object is gone.
    ~Stream() override { finish(); }

    bool keepPadding() { return padding_.is_valid() && set_metadata(metadata_.data(), 1); }

protected:
    ::FLAC__StreamEncoderWriteStatus write_callback(const FLAC__byte buffer[], std::size_t bytes, std::uint32_t samples,
                                                    std::uint32_t /*current_frame*/) override {
        return owner_.WriteEncoded(buffer, bytes, samples) ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                                           : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }
    ::FLAC__StreamEncoderSeekStatus seek_callback(FLAC__uint64 absolute_byte_offset) override {
        return owner_.SeekOutput(absolute_byte_offset) ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                                                       : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    }
    ::FLAC__StreamEncoderTellStatus tell_callback(FLAC__uint64* absolute_byte_offset) override {
        *absolute_byte_offset = owner_.OutputPosition();
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }

private:
    EncoderFLAC& owner_;
    FLAC::Metadata::Padding padding_;
    std::array<FLAC::Metadata::Prototype*, 1> metadata_{};
};

EncoderFLAC::EncoderFLAC(platform::Files& files) : files_(files) {}

EncoderFLAC::~EncoderFLAC() { EncoderClose(); }

std::string EncoderFLAC::Description() const { return "FLAC Encoder"; }

std::string EncoderFLAC::Extension() const { return "flac"; }

// ---------------------------------------------------------------------------
// Opening, feeding, closing

EncoderStatus EncoderFLAC::EncoderInit(std::int32_t samplerate, std::int16_t Channels, const std::string& output) {
    EncoderClose();
    if (samplerate < 1 || !FLAC__format_sample_rate_is_valid(static_cast<std::uint32_t>(samplerate)) ||
        Channels < 1 || Channels > kMaxChannels)
        return EncoderStatus::BadFormat;

    try {
        samples_.assign(static_cast<std::size_t>(samplerate) * static_cast<std::size_t>(Channels), 0);
        stream_ = std::make_unique<Stream>(*this);
    } catch (const std::bad_alloc&) {
        samples_.clear();
        return EncoderStatus::BadFormat;
    }
    rate_ = samplerate;
    channels_ = Channels;
    blockAlign_ = 2 * Channels;

    file_ = files_.createFile(output, platform::GENERIC_WRITE, platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE,
                              platform::CREATE_ALWAYS);
    if (!IsOpen()) {
        stream_.reset();
        return EncoderStatus::NoOutput;
    }
    position_ = 0;
    length_ = 0;
    framesIn_ = 0;
    framesOnDisk_ = 0;
    writeFailed_ = false;

    // Rates above 65535 Hz that are not a multiple of 10 are outside the
    // streamable subset; they are still valid FLAC, told in the stream info.
    const bool subset = FLAC__format_sample_rate_is_subset(static_cast<std::uint32_t>(samplerate));
    const bool configured = stream_->is_valid() && stream_->set_channels(static_cast<std::uint32_t>(Channels)) &&
                            stream_->set_bits_per_sample(kBitsPerSample) &&
                            stream_->set_sample_rate(static_cast<std::uint32_t>(samplerate)) &&
                            stream_->set_streamable_subset(subset) &&
                            stream_->set_compression_level(kCompressionLevel) && stream_->keepPadding();
    // init() writes the stream header: it fails when the disk refuses it.
    if (!configured || stream_->init() != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        stream_.reset();
        // An empty file rather than half a header.
        if (files_.setFilePointer(file_, 0, platform::FILE_BEGIN) == 0) files_.setEndOfFile(file_);
        CloseFile();
        return EncoderStatus::NoOutput;
    }
    return EncoderStatus::Success;
}

EncoderStatus EncoderFLAC::Encode(const void* buffer_ptr, std::int32_t buffer_len, std::int32_t& buffer_used) {
    buffer_used = 0;
    if (!IsOpen() || buffer_len < 0 || (buffer_ptr == nullptr && buffer_len > 0)) return EncoderStatus::NothingConverted;
    if (static_cast<std::size_t>(buffer_len) > samples_.size() * 2) return EncoderStatus::BufferTooLarge;
    if (writeFailed_) return EncoderStatus::WriteFailed;
    if (WouldOverflow(buffer_len)) return EncoderStatus::FileFull;

    const std::int32_t frames = buffer_len / blockAlign_;
    const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer_ptr);
    for (std::size_t i = 0; i < count; ++i)
        samples_[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));

    buffer_used = frames * blockAlign_;
    framesIn_ += static_cast<std::uint64_t>(frames);
    if (!stream_->process_interleaved(samples_.data(), static_cast<std::uint32_t>(frames))) {
        // A refused frame (or libFLAC out of memory): the stream ends here.
        writeFailed_ = true;
        return EncoderStatus::WriteFailed;
    }
    return EncoderStatus::Success;
}

EncoderStatus EncoderFLAC::EncoderClose() {
    if (!IsOpen()) return EncoderStatus::NoOutput;
    // Encodes the last, partial block and completes the stream info.
    if (stream_) stream_->finish();
    if (writeFailed_) WriteKnownLength();
    stream_.reset();
    CloseFile();
    return EncoderStatus::Success;
}

std::int32_t EncoderFLAC::EncoderMetrics(std::int32_t info) const {
    switch (info) {
    case MetricBlockAlign: return IsOpen() ? blockAlign_ : -1;
    case MetricBytesPerSecond: return IsOpen() ? rate_ * blockAlign_ : -1;
    default: return 0;
    }
}

bool EncoderFLAC::WouldOverflow(std::int32_t bufferLength) const {
    if (!IsOpen() || bufferLength <= 0) return false;
    return framesIn_ + static_cast<std::uint64_t>(bufferLength / blockAlign_) > kMaxSampleFrames;
}

bool EncoderFLAC::OutputDeleted() const { return IsOpen() && files_.isDeleted(file_); }

// ---------------------------------------------------------------------------
// The file

bool EncoderFLAC::WriteEncoded(const std::uint8_t* data, std::size_t count, std::uint32_t samples) {
    if (writeFailed_ || count > std::numeric_limits<std::uint32_t>::max()) return false;
    std::uint32_t written = 0;
    if (files_.writeFile(file_, data, static_cast<std::uint32_t>(count), written)) {
        position_ += count;
        length_ = std::max(length_, position_);
        framesOnDisk_ += samples;  // 0 for the stream header
        return true;
    }
    // Part of the frame may have landed: cut it off, so the file ends on a
    // whole frame and decodes to the end.
    writeFailed_ = true;
    if (files_.setFilePointer(file_, static_cast<std::int64_t>(length_), platform::FILE_BEGIN) ==
        static_cast<std::int64_t>(length_))
        files_.setEndOfFile(file_);
    position_ = length_;
    return false;
}

bool EncoderFLAC::SeekOutput(std::uint64_t offset) {
    if (writeFailed_ || offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    if (files_.setFilePointer(file_, static_cast<std::int64_t>(offset), platform::FILE_BEGIN) !=
        static_cast<std::int64_t>(offset))
        return false;
    position_ = offset;
    return true;
}

void EncoderFLAC::WriteKnownLength() {
    if (length_ < kStreamInfoEnd) return;  // no stream info to complete
    // The nibble before the length holds the low bits of bits-per-sample - 1.
    const std::array<std::uint8_t, 5> field{
        static_cast<std::uint8_t>((((kBitsPerSample - 1) & 0x0F) << 4) | ((framesOnDisk_ >> 32) & 0x0F)),
        static_cast<std::uint8_t>(framesOnDisk_ >> 24), static_cast<std::uint8_t>(framesOnDisk_ >> 16),
        static_cast<std::uint8_t>(framesOnDisk_ >> 8), static_cast<std::uint8_t>(framesOnDisk_)};
    std::uint32_t written = 0;
    // Inside the file: it does not grow, so a full disk does not stop it.
    files_.writeFileAt(file_, kLengthOffset, field.data(), static_cast<std::uint32_t>(field.size()), written);
}

void EncoderFLAC::CloseFile() {
    if (IsOpen()) files_.closeHandle(file_);
    file_ = platform::INVALID_HANDLE_VALUE;
}

}  // namespace sonivell
