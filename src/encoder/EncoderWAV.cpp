/*
 * Encodes 16-bit PCM through a platform::ConversionStreams stream into a RIFF WAVE file, in
 * whatever output format was chosen beforehand with SetFormat, SetPCMFormat or SelectFormat.
 * EncoderInit opens a stream from the input format to that format, sizes source and converted
 * buffers for one second of input, prepares the stream header around them, creates the file and
 * reserves room for the header. Encode copies each buffer into the source buffer, converts whole
 * blocks and appends the output through AppendAudio, which rewrites the header sizes about once
 * per second of audio so the file stays readable while it grows. EncoderClose drains what the
 * stream held back, writes the final header, unprepares and closes the stream, then closes the
 * file. WriteHeader can change only while nothing is open.
 */
#include "encoder/EncoderWAV.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace sonivell {

namespace {

// Capacity of the output format record buffer and of the buffer handed to the format chooser;
// SelectFormat caps the record length at this.
constexpr std::size_t kFormatBufferSize = 131072;
// Seven 4-byte items; HeaderSize adds the format record, so a 16-byte record gives a 44-byte
// header.
constexpr std::uint32_t kHeaderFixedSize = 28;  // RIFF, size, WAVE, fmt , N, data, size
// Headers up to this size are rewritten whole at each update: one write
// instead of two, and a header damaged by someone else heals itself.
constexpr std::uint32_t kWholeHeaderUpdate = 64;

// Little-endian: 0x12345678 is stored as 78 56 34 12.
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Fields of a format record that may be shorter than the PCM record; 0 when
// the record does not reach them.
std::uint32_t avgBytesPerSec(const std::vector<std::uint8_t>& record) {
    // The average byte rate sits at bytes 8..11 of the record, after the 2-byte tag, 2-byte
    // channel count and 4-byte rate.
    if (record.size() < 12) return 0;
    return static_cast<std::uint32_t>(record[8]) | (static_cast<std::uint32_t>(record[9]) << 8) |
           (static_cast<std::uint32_t>(record[10]) << 16) | (static_cast<std::uint32_t>(record[11]) << 24);
}

std::uint32_t blockAlign(const std::vector<std::uint8_t>& record) {
    // The block alignment sits at bytes 12..13.
    if (record.size() < 14) return 0;
    return static_cast<std::uint32_t>(record[12] | (record[13] << 8));
}

}  // namespace

// The format buffer is allocated at full capacity up front; the default output is 44.1 kHz 16-bit
// stereo PCM, with a header.
EncoderWAV::EncoderWAV(platform::Files& files, platform::ConversionStreams& streams, platform::FormatChooser& chooser)
    : files_(files), streams_(streams), chooser_(chooser), outputFormat_(kFormatBufferSize, 0) {
    writeHeader_ = true;
    const auto pcm = MakePCMFormat(44100, 2, 16).toBytes();
    SetFormat(pcm.data(), static_cast<std::int32_t>(pcm.size()), "44.1 kHz 16 Bit Stereo", "PCM");
}

EncoderWAV::~EncoderWAV() { EncoderClose(); }

std::string EncoderWAV::Description() const { return "Wave ACM Encoder"; }

std::string EncoderWAV::Extension() const { return "wav"; }

// ---------------------------------------------------------------------------
// Opening, feeding, closing

EncoderStatus EncoderWAV::EncoderInit(std::int32_t samplerate, std::int16_t Channels, const std::string& output) {
    // Whatever was open is completed first, so a failure below leaves nothing open from an earlier
    // recording.
    EncoderClose();
    if (samplerate < 1 || Channels < 1) return EncoderStatus::BadFormat;
    // One second of input must fit the 32-bit capacity.
    if (static_cast<std::int64_t>(samplerate) * Channels * 2 > std::numeric_limits<std::int32_t>::max())
        return EncoderStatus::BadFormat;

    // nAvgBytesPerSec is rate × channels × 2, which the check above keeps within 32 bits; 44100 Hz
    // stereo gives 176400.
    inputFormat_ = MakePCMFormat(samplerate, Channels, 16);
    const auto in = inputFormat_.toBytes();
    platform::StreamHandle stream = 0;
    // A failed open means the stream cannot convert this input to the chosen output format.
    if (streams_.open(stream, in.data(), static_cast<std::uint32_t>(in.size()), outputFormat_.data(),
                      static_cast<std::uint32_t>(outputFormatLength_), 0) != platform::MMSYSERR_NOERROR) {
        return EncoderStatus::BadFormat;
    }
    stream_ = stream;

    // One second of input: Encode refuses larger buffers.
    sourceCapacity_ = static_cast<std::int32_t>(inputFormat_.nAvgBytesPerSec);
    std::uint32_t convertedSize = 0;
    // The most output one second of input can produce sizes the converted buffer, so one
    // conversion never needs more room.
    if (streams_.size(stream_, static_cast<std::uint32_t>(sourceCapacity_), convertedSize,
                      platform::ACM_STREAMSIZEF_SOURCE) !=
            platform::MMSYSERR_NOERROR ||
        convertedSize > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        ReleaseStream();
        return EncoderStatus::BadFormat;
    }
    convertedCapacity_ = static_cast<std::int32_t>(convertedSize);

    try {
        sourceBuffer_.assign(static_cast<std::size_t>(sourceCapacity_), 0);
        convertedBuffer_.assign(static_cast<std::size_t>(convertedCapacity_), 0);
    } catch (const std::bad_alloc&) {
        ReleaseStream();
        return EncoderStatus::BadFormat;
    }
    // Both vectors are filled before the header points into them and are not resized again while
    // the header is prepared.
    streamHeader_ = platform::StreamHeader{};
    streamHeader_.cbStruct = platform::kStreamHeaderSize;
    streamHeader_.pbSrc = sourceBuffer_.data();
    streamHeader_.cbSrcLength = static_cast<std::uint32_t>(sourceCapacity_);
    streamHeader_.pbDst = convertedBuffer_.data();
    streamHeader_.cbDstLength = static_cast<std::uint32_t>(convertedCapacity_);
    if (streams_.prepareHeader(stream_, streamHeader_, 0) != platform::MMSYSERR_NOERROR) {
        // Not prepared, so the stream is closed directly instead of through ReleaseStream.
        streams_.close(stream_, 0);
        stream_ = 0;
        return EncoderStatus::BadFormat;
    }

    // CREATE_ALWAYS replaces an existing file of the same name.
    outputFile_ = FileOpen(output, platform::GENERIC_WRITE, platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE,
                          platform::CREATE_ALWAYS);
    if (!IsOpen()) {
        ReleaseStream();
        return EncoderStatus::NoOutput;
    }

    // A copy of the record the stream was opened with: later format changes do not alter the
    // header of this file.
    fileFormat_.assign(outputFormat_.begin(), outputFormat_.begin() + outputFormatLength_);
    fileLength_ = 0;
    bytesSinceUpdate_ = 0;
    // Makes the first appended audio write the whole header.
    headerInPlace_ = false;
    // About one second of output audio between header updates.
    updateInterval_ = avgBytesPerSec(fileFormat_) > 0 ? avgBytesPerSec(fileFormat_) : inputFormat_.nAvgBytesPerSec;

    // The room counts in fileLength_ even after a short write, so audio and size arithmetic both
    // start after it.
    if (writeHeader_) {
        // Room for the header, completed at close.
        const std::vector<std::uint8_t> room(HeaderSize(), 0);
        const std::int64_t written = FileWrite(outputFile_, room.data(), static_cast<std::uint32_t>(room.size()));
        fileLength_ = room.size();
        // Should the disk refuse even this, the audio still starts where the
        // header ends, so the header written later cannot cover any of it.
        if (written != static_cast<std::int64_t>(room.size()))
            FileSeek(outputFile_, static_cast<std::int64_t>(fileLength_), platform::FILE_BEGIN);
    }
    return EncoderStatus::Success;
}

EncoderStatus EncoderWAV::Encode(const void* buffer_ptr, std::int32_t buffer_len, std::int32_t& buffer_used) {
    // Buffers above one second of input are refused before anything else is looked at.
    if (buffer_len > sourceCapacity_) return EncoderStatus::BufferTooLarge;
    // Nothing to read from: convert nothing rather than whatever the source
    // buffer still holds from the last call.
    if (!IsOpen() || buffer_len < 0 || (buffer_ptr == nullptr && buffer_len > 0)) {
        buffer_used = 0;
        return EncoderStatus::NothingConverted;
    }
    if (WouldOverflow(buffer_len)) {
        buffer_used = 0;
        return EncoderStatus::FileFull;
    }

    // cbSrcLength is set to this call's length, so only these bytes are converted.
    if (buffer_len > 0) std::memcpy(sourceBuffer_.data(), buffer_ptr, static_cast<std::size_t>(buffer_len));
    streamHeader_.cbSrcLength = static_cast<std::uint32_t>(buffer_len);
    EncoderStatus status = EncoderStatus::Success;
    // BLOCKALIGN converts only whole blocks; input not consumed is reported through buffer_used
    // for the caller to send again.
    if (streams_.convert(stream_, streamHeader_, platform::ACM_STREAMCONVERTF_BLOCKALIGN) != platform::MMSYSERR_NOERROR) {
        if (streamHeader_.cbSrcLengthUsed == 0) status = EncoderStatus::NothingConverted;
    } else {
        // The clamp keeps a stream's report from reading past the converted buffer.
        const std::uint32_t converted =
            std::min(streamHeader_.cbDstLengthUsed, static_cast<std::uint32_t>(convertedCapacity_));
        if (!AppendAudio(convertedBuffer_.data(), converted)) status = EncoderStatus::WriteFailed;
    }
    buffer_used = static_cast<std::int32_t>(
        std::min(streamHeader_.cbSrcLengthUsed, static_cast<std::uint32_t>(buffer_len)));
    return status;
}

EncoderStatus EncoderWAV::EncoderClose() {
    if (!IsOpen()) return EncoderStatus::NoOutput;

    // Zero input with END asks the stream for what it still holds back.
    streamHeader_.cbSrcLength = 0;
    if (streams_.convert(stream_, streamHeader_, platform::ACM_STREAMCONVERTF_END) == platform::MMSYSERR_NOERROR) {
        std::uint32_t tail = std::min(streamHeader_.cbDstLengthUsed, static_cast<std::uint32_t>(convertedCapacity_));
        // The tail must not carry the file past its limit either.
        if (tail > BytesUntilFull()) {
            tail = static_cast<std::uint32_t>(BytesUntilFull());
            if (blockAlign(fileFormat_) > 0) tail -= tail % blockAlign(fileFormat_);
        }
        AppendAudio(convertedBuffer_.data(), tail);
    }
    // Back to the length the header was prepared with, before ReleaseStream unprepares it.
    streamHeader_.cbSrcLength = static_cast<std::uint32_t>(sourceCapacity_);

    // The final header is built from the file's real length rather than fileLength_.
    if (writeHeader_) WriteWaveHeader();
    ReleaseStream();
    FileClose(outputFile_);
    return EncoderStatus::Success;
}

// Unpreparing only a header the stream marked prepared; stream_ 0 means nothing is open on the
// stream side.
void EncoderWAV::ReleaseStream() {
    if (stream_ == 0) return;
    if (streamHeader_.fdwStatus & platform::ACMSTREAMHEADER_STATUSF_PREPARED)
        streams_.unprepareHeader(stream_, streamHeader_, 0);
    streams_.close(stream_, 0);
    stream_ = 0;
}

std::int32_t EncoderWAV::EncoderMetrics(std::int32_t info) const {
    switch (info) {
    case MetricBlockAlign: return IsOpen() ? inputFormat_.nBlockAlign : -1;
    case MetricBytesPerSecond: return IsOpen() ? static_cast<std::int32_t>(inputFormat_.nAvgBytesPerSec) : -1;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------
// The file's limit

std::uint64_t EncoderWAV::BytesUntilFull() const {
    // Zero when closed or at or past the limit, so the subtraction below cannot wrap.
    if (!IsOpen() || fileLength_ >= fileLengthLimit_) return 0;
    return fileLengthLimit_ - fileLength_;
}

bool EncoderWAV::OutputDeleted() const { return IsOpen() && files_.isDeleted(outputFile_.handle); }

// Empty or negative buffers cannot overflow.
bool EncoderWAV::WouldOverflow(std::int32_t bufferLen) const {
    if (!IsOpen() || bufferLen <= 0) return false;
    // The stream tells the most output this input can bring, including
    // anything it held back from earlier calls.
    std::uint32_t bound = 0;
    // When the stream cannot give a bound, the whole converted capacity is assumed.
    if (streams_.size(stream_, static_cast<std::uint32_t>(bufferLen), bound, platform::ACM_STREAMSIZEF_SOURCE) !=
        platform::MMSYSERR_NOERROR)
        bound = static_cast<std::uint32_t>(convertedCapacity_);
    return bound > BytesUntilFull();
}

// The limit is capped at kMaxFileLength.
void EncoderWAV::SetFileLengthLimit(std::uint64_t bytes) { fileLengthLimit_ = std::min(bytes, kMaxFileLength); }

// ---------------------------------------------------------------------------
// Audio and header

bool EncoderWAV::AppendAudio(const std::uint8_t* data, std::uint32_t count) {
    // Nothing to write counts as success and leaves the header alone.
    if (count == 0) return true;
    const std::int64_t written = FileWrite(outputFile_, data, count);
    if (written == static_cast<std::int64_t>(count)) {
        fileLength_ += count;
        bytesSinceUpdate_ += count;
        // Header sizes are rewritten after the first audio and then once updateInterval_ bytes
        // have accumulated.
        if (writeHeader_ && (!headerInPlace_ || bytesSinceUpdate_ >= updateInterval_)) UpdateHeaderSizes();
        return true;
    }
    // Part of it may have landed: cut it off so the audio ends on whole
    // blocks and a later write continues where the good audio ends.
    if (FileSeek(outputFile_, static_cast<std::int64_t>(fileLength_), platform::FILE_BEGIN) >= 0)
        files_.setEndOfFile(outputFile_.handle);
    return false;
}

// The fixed 28 bytes plus the format record of the open file.
std::uint32_t EncoderWAV::HeaderSize() const {
    return kHeaderFixedSize + static_cast<std::uint32_t>(fileFormat_.size());
}

// For a 44-byte header and 176400 bytes of audio (length 176444), RIFF size is 176436 and data
// size 176400; both are cut to 32 bits.
std::vector<std::uint8_t> EncoderWAV::WaveHeader(std::uint64_t length) const {
    const std::uint32_t n = static_cast<std::uint32_t>(fileFormat_.size());
    std::vector<std::uint8_t> header(HeaderSize());
    std::memcpy(&header[0], "RIFF", 4);
    put32(&header[4], static_cast<std::uint32_t>(length - 8));
    std::memcpy(&header[8], "WAVEfmt ", 8);
    put32(&header[16], n);
    if (n > 0) std::memcpy(&header[20], fileFormat_.data(), n);
    std::memcpy(&header[20 + n], "data", 4);
    put32(&header[24 + n], static_cast<std::uint32_t>(length - HeaderSize()));
    return header;
}

// Until one whole header has landed, or when it is short, the whole header is written; otherwise
// only the RIFF size at offset 4 and the data size in its last four bytes.
void EncoderWAV::UpdateHeaderSizes() {
    const std::vector<std::uint8_t> header = WaveHeader(fileLength_);
    std::uint32_t written = 0;
    bool ok;
    if (!headerInPlace_ || header.size() <= kWholeHeaderUpdate) {
        ok = files_.writeFileAt(outputFile_.handle, 0, header.data(), static_cast<std::uint32_t>(header.size()), written);
        // Stays true once any whole write succeeded.
        headerInPlace_ = headerInPlace_ || ok;
    } else {
        // The data size is the header's last four bytes.
        const std::size_t dataSize = header.size() - 4;
        ok = files_.writeFileAt(outputFile_.handle, 4, &header[4], 4, written) &&
             files_.writeFileAt(outputFile_.handle, dataSize, &header[dataSize], 4, written);
    }
    // A failed update is tried again with the next audio.
    if (ok) bytesSinceUpdate_ = 0;
}

// Writes the header in order from offset 0; the data size is measured from the position after the
// data tag.
void EncoderWAV::WriteWaveHeader() {
    // The file holds at least the reserved room, so writing the header does
    // not change its length.
    const std::int64_t length = std::max<std::int64_t>(FileLength(outputFile_), HeaderSize());
    FileSeek(outputFile_, 0, platform::FILE_BEGIN);
    std::uint8_t head[20];
    std::memcpy(head, "RIFF", 4);
    put32(head + 4, static_cast<std::uint32_t>(length - 8));
    std::memcpy(head + 8, "WAVEfmt ", 8);
    put32(head + 16, static_cast<std::uint32_t>(fileFormat_.size()));
    FileWrite(outputFile_, head, sizeof head);
    FileWrite(outputFile_, fileFormat_.data(), static_cast<std::uint32_t>(fileFormat_.size()));
    FileWrite(outputFile_, "data", 4);
    const std::int64_t lengthNow = FileLength(outputFile_);
    const std::int64_t position = FilePosition(outputFile_);
    std::uint8_t dataSize[4];
    // With a 44-byte header in a 1044-byte file, the position after "data" is 40, so the size is
    // 1044 − 44 = 1000.
    put32(dataSize, static_cast<std::uint32_t>(lengthNow - (position + 4)));
    FileWrite(outputFile_, dataSize, sizeof dataSize);
}

// ---------------------------------------------------------------------------
// Properties and formats

void EncoderWAV::WriteHeader(bool value) {
    // Changing the header setting mid-file would leave a file with half a header; the error
    // carries number 90.
    if (IsOpen()) throw EncoderError(kEncoderRunningError, "Encoder already running!");
    writeHeader_ = value;
}

void EncoderWAV::SetFormat(const void* wfx_ptr, std::int32_t wfx_len, const std::string& FormatID,
                           const std::string& FormatTag) {
    // Null or empty records are ignored; the buffer grows to fit a larger record and never
    // shrinks.
    if (wfx_ptr == nullptr || wfx_len < 1) return;
    if (outputFormat_.size() < static_cast<std::size_t>(wfx_len))
        outputFormat_.resize(static_cast<std::size_t>(wfx_len));
    std::memcpy(outputFormat_.data(), wfx_ptr, static_cast<std::size_t>(wfx_len));
    outputFormatLength_ = wfx_len;
    formatId_ = FormatID;
    formatTag_ = FormatTag;
}

void EncoderWAV::SetPCMFormat(std::int32_t samplerate, std::int16_t Channels, const std::string& FormatID,
                              const std::string& FormatTag) {
    // Without an id, the rate becomes kHz to one place: 44100 gives 441 tenths, "44.1"; 48000
    // gives 480, "48". Any channel count other than 2 reads "mono".
    const auto record = MakePCMFormat(samplerate, Channels, 16).toBytes();
    std::string id = FormatID;
    if (id.empty()) {
        // The rate in kHz to one decimal place, without trailing zeros;
        // halves round away from zero (22050 Hz reads 22.1).
        const long long tenths = std::llround(static_cast<double>(samplerate) / 100.0);
        id = std::to_string(tenths / 10);
        if (tenths % 10 != 0) {
            id += '.';
            id += std::to_string(std::llabs(tenths % 10));
        }
        id += " 16 Bit ";
        id += Channels == 2 ? "stereo" : "mono";
    }
    SetFormat(record.data(), static_cast<std::int32_t>(record.size()), id, FormatTag.empty() ? "PCM" : FormatTag);
}

EncoderStatus EncoderWAV::SelectFormat(std::int32_t samplerate, std::int16_t Channels, platform::Hwnd hwndOwner,
                                       const std::string& Title) {
    // The chooser starts from the PCM input format and lists only formats the input can be
    // converted to.
    std::vector<std::uint8_t> buffer(kFormatBufferSize, 0);
    const auto source = MakePCMFormat(samplerate, Channels, 16).toBytes();
    std::memcpy(buffer.data(), source.data(), source.size());

    platform::FormatChoose choose;
    choose.cbStruct = platform::kFormatChooseSize;
    choose.fdwStyle = 0;
    choose.hwndOwner = hwndOwner;
    choose.pwfx = buffer.data();
    choose.cbwfx = static_cast<std::uint32_t>(buffer.size());
    choose.title = TrimAtNul(Title);
    choose.fdwEnum = platform::ACM_FORMATENUMF_CONVERT;
    choose.pwfxEnum = source.data();
    choose.cbwfxEnum = static_cast<std::uint32_t>(source.size());
    if (chooser_.chooseFormat(choose) != platform::MMSYSERR_NOERROR) return EncoderStatus::NoFormatChosen;

    // Bytes 16..17 hold the extra-byte count after the 18-byte base record: an extra of 32 gives a
    // 50-byte record, capped at the buffer size.
    const std::uint32_t extra = static_cast<std::uint32_t>(buffer[16] | (buffer[17] << 8));
    outputFormat_ = std::move(buffer);
    outputFormatLength_ = static_cast<std::int32_t>(std::min<std::uint32_t>(18 + extra, kFormatBufferSize));
    // The chooser's fixed-size text fields end at their first NUL.
    formatId_ = TrimAtNul(std::string(choose.szFormat.data(), choose.szFormat.size()));
    formatTag_ = TrimAtNul(std::string(choose.szFormatTag.data(), choose.szFormatTag.size()));
    return EncoderStatus::Success;
}

// Block align is bits / 8 × channels, rounded: 16 bits stereo gives 4, and at 44100 Hz 176400
// bytes per second.
WaveFormatEx EncoderWAV::MakePCMFormat(std::int32_t rate, std::int16_t channels, std::int16_t bits) {
    WaveFormatEx f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = static_cast<std::uint16_t>(channels);
    f.nSamplesPerSec = static_cast<std::uint32_t>(rate);
    f.nBlockAlign = static_cast<std::uint16_t>(std::lround(bits / 8.0 * channels));
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    f.wBitsPerSample = static_cast<std::uint16_t>(bits);
    f.cbSize = 0;
    return f;
}

std::string EncoderWAV::TrimAtNul(const std::string& text) {
    const auto nul = text.find('\0');
    return nul == std::string::npos ? text : text.substr(0, nul);
}

// ---------------------------------------------------------------------------
// The file layer

EncoderWAV::OutputFileRecord EncoderWAV::FileOpen(const std::string& path, std::uint32_t access,
                                                  std::uint32_t sharing, std::uint32_t disposition) {
    // The path is recorded only when the file was created.
    OutputFileRecord file;
    file.handle = files_.createFile(path, access, sharing, disposition);
    if (file.handle != platform::INVALID_HANDLE_VALUE) file.path = path;
    return file;
}

void EncoderWAV::FileClose(OutputFileRecord& file) {
    if (file.handle != platform::INVALID_HANDLE_VALUE) files_.closeHandle(file.handle);
    file.handle = platform::INVALID_HANDLE_VALUE;
    file.path.clear();
}

std::int64_t EncoderWAV::FileWrite(OutputFileRecord& file, const void* data, std::uint32_t count) {
    // 0 for a closed record, −1 on a failed write, otherwise the bytes written, which may be fewer
    // than count.
    if (file.handle == platform::INVALID_HANDLE_VALUE) return 0;
    std::uint32_t written = 0;
    if (!files_.writeFile(file.handle, data, count, written)) return -1;
    return written;
}

std::int64_t EncoderWAV::FileSeek(OutputFileRecord& file, std::int64_t distance, std::uint32_t origin) {
    return files_.setFilePointer(file.handle, distance, origin);
}

std::int64_t EncoderWAV::FilePosition(OutputFileRecord& file) { return FileSeek(file, 0, platform::FILE_CURRENT); }

// The size of the file as the file service reports it, independent of the current position.
std::int64_t EncoderWAV::FileLength(OutputFileRecord& file) { return files_.getFileSize(file.handle); }

}  // namespace sonivell
