#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "encoder/Encoder.h"
#include "platform/Files.h"

namespace sonivell {

// Writes 16-bit PCM losslessly to a FLAC file (libFLAC, compression level
// 5, the flac tool's default): decoding the file gives back every input
// sample bit for bit. No conversion: the file has the input's rate and
// channel count.
//
// Promises beyond the Encoder interface:
//
// * Frames reach the file as they are encoded; the encoder holds back at
//   most one block (4096 sample frames, under 0.1 s at 44.1 kHz). While the
//   file is open its stream info says "length unknown", so a copy taken
//   while recording, or the file a killed process leaves behind, decodes up
//   to its last frame (decoders may warn that the checksum is unset). The
//   close completes the stream info: length, frame sizes and checksum.
//
// * A write error (full disk, file-size limit) cuts the file back to its
//   last whole frame and gives WriteFailed; the file stays decodable. The
//   encoder cannot go on with that stream: every later Encode() gives
//   WriteFailed too, and EncoderClose() completes the stream info for the
//   frames in the file (length known, checksum unset).
//
// * There is no 4 GiB limit: WouldOverflow() is false unless a file would
//   pass the 2^36 sample frames its stream info can count (18 days of
//   44.1 kHz).
//
// All file access goes through platform::Files. One thread only; every call
// finishes before it returns.
class EncoderFLAC final : public Encoder {
public:
    // The most sample frames the stream info's 36-bit length can count.
    static constexpr std::uint64_t kMaxSampleFrames = (std::uint64_t{1} << 36) - 1;
    // Room kept after the stream info so tags can be added later without
    // rewriting the whole file (what the flac tool keeps).
    static constexpr std::uint32_t kPaddingBytes = 8192;

    // The service is not owned and must outlive the encoder.
    explicit EncoderFLAC(platform::Files& files);
    // Completes and closes an open file.
    ~EncoderFLAC() override;
    EncoderFLAC(const EncoderFLAC&) = delete;
    EncoderFLAC& operator=(const EncoderFLAC&) = delete;

    // "FLAC Encoder".
    [[nodiscard]] std::string Description() const override;
    // "flac".
    [[nodiscard]] std::string Extension() const override;
    // Encodes what the encoder holds back, completes the stream info and
    // closes. NoOutput when no file is open. Write failures here are not
    // reported: the file is closed regardless, ending on a whole frame.
    EncoderStatus EncoderClose() override;
    // Encodes buffer_len bytes (at most one second of input; whole sample
    // frames are used, a trailing partial one is not). BufferTooLarge above
    // one second; NothingConverted when no file is open or the buffer is
    // null or has a negative length; FileFull past kMaxSampleFrames (nothing
    // written); WriteFailed when the file refused a frame (see above).
    [[nodiscard]] EncoderStatus Encode(const void* buffer_ptr, std::int32_t buffer_len,
                                       std::int32_t& buffer_used) override;
    [[nodiscard]] std::int32_t EncoderMetrics(std::int32_t info) const override;
    // Closes an open file first (completing it), then creates output,
    // replacing an existing file. BadFormat for a rate its stream info
    // cannot hold (below 1 Hz or above 1048575 Hz) or a channel count
    // outside 1..8; NoOutput when the file cannot be created or its stream
    // header cannot be written. On any failure nothing stays open.
    [[nodiscard]] EncoderStatus EncoderInit(std::int32_t samplerate, std::int16_t Channels,
                                            const std::string& output) override;
    [[nodiscard]] bool WouldOverflow(std::int32_t bufferLength) const override;
    [[nodiscard]] bool OutputDeleted() const override;

    // True while a file is open.
    [[nodiscard]] bool IsOpen() const { return file_ != platform::INVALID_HANDLE_VALUE; }
    // Sample frames taken in since the file opened.
    [[nodiscard]] std::uint64_t SampleFrames() const { return framesIn_; }

private:
    class Stream;
    friend class Stream;

    // The libFLAC callbacks, through the file service. Each frame arrives
    // in one write; a refused frame is cut off so the file ends on a whole one.
    bool WriteEncoded(const std::uint8_t* data, std::size_t count, std::uint32_t samples);
    bool SeekOutput(std::uint64_t offset);
    [[nodiscard]] std::uint64_t OutputPosition() const { return position_; }

    // After a write error libFLAC leaves the stream info as written at the
    // start: the length it can tell now goes in by hand.
    void WriteKnownLength();
    void CloseFile();

    platform::Files& files_;  // not owned
    std::unique_ptr<Stream> stream_;
    platform::FileHandle file_ = platform::INVALID_HANDLE_VALUE;

    std::int32_t rate_ = 0;
    std::int16_t channels_ = 0;
    std::int32_t blockAlign_ = 0;  // input bytes per sample frame
    std::vector<std::int32_t> samples_;  // one second of input, widened for libFLAC

    std::uint64_t position_ = 0;      // where the next write lands
    std::uint64_t length_ = 0;        // bytes in the file, all of them good
    std::uint64_t framesIn_ = 0;      // sample frames taken in
    std::uint64_t framesOnDisk_ = 0;  // sample frames in whole frames written
    bool writeFailed_ = false;
};

}  // namespace sonivell
