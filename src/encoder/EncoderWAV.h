#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WaveFormat.h"
#include "encoder/Encoder.h"
#include "encoder/EncoderError.h"
#include "platform/ConversionStreams.h"
#include "platform/Files.h"
#include "platform/FormatChooser.h"
#include "platform/Types.h"

namespace sonivell {

// Writes 16-bit PCM, passed through a conversion stream into the output
// format (PCM 44100 Hz, 16 bits, stereo unless chosen otherwise), to a
// RIFF/WAVE file: "RIFF", size, "WAVE", "fmt ", N, the N-byte format record,
// "data", size, audio. The header room is reserved when the file opens and
// the header is completed when it closes.
//
// Two promises beyond that:
//
// * A file never grows past what its 32-bit RIFF sizes can hold
//   (FileLengthLimit(), at most kMaxFileLength bytes in all). Encode()
//   refuses a buffer that might carry the file past the limit with
//   EncoderStatus::FileFull and writes none of it; a buffer is never half
//   written. A caller that records without end asks before each buffer:
//
//       if (encoder.WouldOverflow(len)) {   // roll over first
//           encoder.EncoderClose();
//           encoder.EncoderInit(rate, channels, nextPath);  // a new name!
//       }
//       status = encoder.Encode(buffer, len, used);
//
//   BytesUntilFull() tells how far off the limit is.
//
// * While a file is open its header carries valid RIFF and data sizes from
//   the first audio on, brought up to date about once per second of output
//   audio (counted in bytes written, not by a clock). A copy taken while
//   recording, or the file a killed process leaves behind, is a valid WAV
//   with the audio up to the last update. The closed file is the same, byte
//   for byte, as one written without these updates.
//
// One thread only; every call finishes before it returns.
class EncoderWAV final : public Encoder {
public:
    // The largest file whose RIFF size (file length - 8) and data size fit
    // in their unsigned 32-bit fields with room to spare.
    static constexpr std::uint64_t kMaxFileLength = 0xFFFFFFFFull;

    // The services are not owned and must outlive the encoder.
    EncoderWAV(platform::Files& files, platform::ConversionStreams& streams, platform::FormatChooser& chooser);
    // Completes and closes an open file.
    ~EncoderWAV() override;
    EncoderWAV(const EncoderWAV&) = delete;
    EncoderWAV& operator=(const EncoderWAV&) = delete;

    // "Wave ACM Encoder".
    [[nodiscard]] std::string Description() const override;
    // "wav".
    [[nodiscard]] std::string Extension() const override;
    // Flushes the conversion stream into the file, completes the header
    // (when WriteHeader is on) and closes. NoOutput when no file is open.
    // Write failures here are not reported: the file is closed regardless.
    EncoderStatus EncoderClose() override;
    // Converts buffer_len bytes (at most one second of input) and appends
    // them. BufferTooLarge above one second; NothingConverted when the
    // conversion fails, no file is open, or the buffer is null or has a
    // negative length; FileFull when it might pass the file's limit (nothing
    // written); WriteFailed when the disk took fewer bytes than converted.
    // After WriteFailed the file is cut back to the audio before this buffer
    // and stays open and valid; a later call may succeed.
    [[nodiscard]] EncoderStatus Encode(const void* buffer_ptr, std::int32_t buffer_len,
                                       std::int32_t& buffer_used) override;
    [[nodiscard]] std::int32_t EncoderMetrics(std::int32_t info) const override;
    // Closes an open file first (completing it), then opens the conversion
    // stream from 16-bit PCM at samplerate and Channels to the output format
    // and creates output, replacing an existing file. BadFormat for a rate or
    // channel count below 1 or a conversion the stream cannot do; NoOutput
    // when the file cannot be created (missing or read-only folder). On any
    // failure nothing stays open.
    [[nodiscard]] EncoderStatus EncoderInit(std::int32_t samplerate, std::int16_t Channels,
                                            const std::string& output) override;

    // Whether files get the RIFF/WAVE header; true by default. Setting it
    // while a file is open throws EncoderError 90 "Encoder already running!".
    [[nodiscard]] bool WriteHeader() const { return writeHeader_; }
    void WriteHeader(bool value);
    // Name of the output format's tag, e.g. "PCM".
    [[nodiscard]] const std::string& FormatTag() const { return formatTag_; }
    // Description of the output format, e.g. "44.1 kHz 16 Bit Stereo".
    [[nodiscard]] const std::string& FormatID() const { return formatId_; }
    // Output 16-bit PCM at this rate and channel count. An empty FormatID
    // becomes e.g. "8 16 Bit mono", an empty FormatTag "PCM".
    void SetPCMFormat(std::int32_t samplerate, std::int16_t Channels, const std::string& FormatID,
                      const std::string& FormatTag);
    // Output the given format record (wfx_len bytes). A null record or a
    // length below 1 changes nothing. Takes effect with the next file.
    void SetFormat(const void* wfx_ptr, std::int32_t wfx_len, const std::string& FormatID,
                   const std::string& FormatTag);
    // Lets the user pick the output format among those 16-bit PCM at this
    // rate and channel count converts to. NoFormatChosen when the dialog
    // fails or is cancelled (nothing changes then).
    [[nodiscard]] EncoderStatus SelectFormat(std::int32_t samplerate, std::int16_t Channels,
                                             platform::Hwnd hwndOwner, const std::string& Title);

    // True while a file is open.
    [[nodiscard]] bool IsOpen() const { return outputFile_.handle != platform::INVALID_HANDLE_VALUE; }
    // Output bytes the open file can still take; 0 when none is open.
    [[nodiscard]] std::uint64_t BytesUntilFull() const;
    // True when a file is open and Encode() of bufferLen input bytes would
    // be refused with FileFull: close and open the next file first. False
    // when no file is open or bufferLen is not positive.
    [[nodiscard]] bool WouldOverflow(std::int32_t bufferLen) const override;
    [[nodiscard]] bool OutputDeleted() const override;
    // The most bytes a file may hold, header included: kMaxFileLength unless
    // lowered (to split recordings into smaller files); values above
    // kMaxFileLength are taken as kMaxFileLength. Applies to the open file
    // at once.
    [[nodiscard]] std::uint64_t FileLengthLimit() const { return fileLengthLimit_; }
    void SetFileLengthLimit(std::uint64_t bytes);

private:
    struct OutputFileRecord {
        platform::FileHandle handle = platform::INVALID_HANDLE_VALUE;
        std::string path;
    };

    static WaveFormatEx MakePCMFormat(std::int32_t rate, std::int16_t channels, std::int16_t bits);
    static std::string TrimAtNul(const std::string& text);
    void WriteWaveHeader();

    // The file layer.
    OutputFileRecord FileOpen(const std::string& path, std::uint32_t access, std::uint32_t sharing,
                              std::uint32_t disposition);
    void FileClose(OutputFileRecord& file);
    // Bytes written; -1 when the write fails (some may have landed); 0 when
    // no file is open.
    std::int64_t FileWrite(OutputFileRecord& file, const void* data, std::uint32_t count);
    std::int64_t FileSeek(OutputFileRecord& file, std::int64_t distance, std::uint32_t origin);
    std::int64_t FilePosition(OutputFileRecord& file);
    std::int64_t FileLength(OutputFileRecord& file);

    // Appends converted audio. On a failed or short write the file is cut
    // back to where this audio began, so it always ends on whole blocks.
    bool AppendAudio(const std::uint8_t* data, std::uint32_t count);
    // Rewrites the header's sizes for the audio written so far.
    void UpdateHeaderSizes();
    [[nodiscard]] std::uint32_t HeaderSize() const;
    [[nodiscard]] std::vector<std::uint8_t> WaveHeader(std::uint64_t fileLength_) const;
    void ReleaseStream();

    platform::Files& files_;                // not owned
    platform::ConversionStreams& streams_;  // not owned
    platform::FormatChooser& chooser_;      // not owned

    WaveFormatEx inputFormat_;                // wfxIn: 16-bit PCM at the rate and channels of EncoderInit
    std::vector<std::uint8_t> outputFormat_;  // wfxOut: the output format record, never shrunk
    std::int32_t outputFormatLength_ = 0;     // wfxOutLen: bytes of outputFormat_ in use
    std::string formatId_;                    // FormatID
    std::string formatTag_;                   // FormatTag
    // The conversion's source (one second of input, srcBuffer) and
    // destination (what the stream makes of a full source, dstBuffer).
    std::int32_t sourceCapacity_ = 0;
    std::vector<std::uint8_t> sourceBuffer_;
    std::int32_t convertedCapacity_ = 0;
    std::vector<std::uint8_t> convertedBuffer_;
    platform::StreamHeader streamHeader_;
    platform::StreamHandle stream_ = 0;  // hStream: the conversion stream; 0 when none
    OutputFileRecord outputFile_;        // OutputFile
    bool writeHeader_ = true;            // WriteHeader

    // The open file. Its header describes the format its stream converts
    // to, even if the output format is changed while it is open.
    std::vector<std::uint8_t> fileFormat_;
    std::uint64_t fileLength_ = 0;        // header room + audio written
    std::uint64_t fileLengthLimit_ = kMaxFileLength;
    std::uint64_t updateInterval_ = 0;    // audio bytes between header updates
    std::uint64_t bytesSinceUpdate_ = 0;
    bool headerInPlace_ = false;          // a complete header is in the file
};

}  // namespace sonivell
