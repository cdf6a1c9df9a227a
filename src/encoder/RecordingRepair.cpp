/*
 * Finds WAV recordings whose header sizes count less audio than the file holds on disk, and
 * rewrites only those sizes; recordings with a FLAC name go to RepairFLAC instead. RepairFolder
 * walks the folder and keeps only names that IsRecordingName accepts. It inspects each file
 * through a read-only handle, and Inspect accepts only the encoder's exact 46-byte layout and
 * reports the whole frames on disk. Repair then reopens the file for writing, inspects it again
 * through that handle, and rewrites both size fields in one write. Each repaired file, and each
 * one that could not be written, gets one log line.
 */
#include "encoder/RecordingRepair.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#if SONIVELL_HAVE_FLAC
#include "encoder/FLACRepair.h"
#endif

namespace sonivell {

namespace {

constexpr std::uint32_t kFmtSize = 18;
// Header layout: "RIFF" at 0 and its size at 4, "WAVE" at 8, "fmt " at 12 and 18 at 16, the format
// record from 20 to 37, "data" at 38 and its size at 42.
constexpr std::uint32_t kHeaderSize = 28 + kFmtSize;  // 46: where the audio starts
// The encoder never lets a file pass what its 32-bit sizes can hold.
constexpr std::uint64_t kMaxFileLength = 0xFFFFFFFFull;

using Header = std::array<std::uint8_t, kHeaderSize>;

// Reads little-endian, as RIFF stores numbers; every call here keeps at + 3 inside the 46 bytes,
// the highest being at 42.
std::uint32_t get32(const Header& h, std::size_t at) {
    return static_cast<std::uint32_t>(h[at]) | (static_cast<std::uint32_t>(h[at + 1]) << 8) |
           (static_cast<std::uint32_t>(h[at + 2]) << 16) | (static_cast<std::uint32_t>(h[at + 3]) << 24);
}

std::uint16_t get16(const Header& h, std::size_t at) { return static_cast<std::uint16_t>(h[at] | (h[at + 1] << 8)); }

// Writes v little-endian, lowest byte first: 1038 becomes 0E 04 00 00.
void put32(Header& h, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

bool tagAt(const Header& h, std::size_t at, const char* tag) { return std::memcmp(h.data() + at, tag, 4) == 0; }

// An empty text passes; every caller here hands it at least one character.
bool digits(std::string_view text) {
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A file's handle, closed when it goes. A link put in the folder under a
// recording's name is not followed.
class OpenFile {
public:
    // Opens only a file that already exists, sharing read and write. A failed open leaves the
    // handle invalid, which isOpen reports and the destructor skips.
    OpenFile(platform::Files& files, const std::string& path, std::uint32_t access)
        : files_(files),
          handle_(files.createFile(path, access, platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE,
                                   platform::OPEN_EXISTING | platform::OPEN_NO_FOLLOW)) {}
    ~OpenFile() {
        if (handle_ != platform::INVALID_HANDLE_VALUE) files_.closeHandle(handle_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    [[nodiscard]] platform::FileHandle handle() const { return handle_; }
    [[nodiscard]] bool isOpen() const { return handle_ != platform::INVALID_HANDLE_VALUE; }

private:
    platform::Files& files_;
    platform::FileHandle handle_;
};

bool readHeader(platform::Files& files, platform::FileHandle file, Header& header) {
    std::uint32_t read = 0;
    return files.readFileAt(file, 0, header.data(), kHeaderSize, read) && read == kHeaderSize;
}

// bytesPerSecond is rate times blockAlign, both at least 1, so the division is never by zero. For
// example, 352800 bytes at 176400 per second prints "2.00 s".
std::string seconds(std::uint32_t bytes, std::uint32_t bytesPerSecond) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(bytes) / bytesPerSecond);
    return text;
}

}  // namespace

RecordingRepair::RecordingRepair(platform::Files& files, const platform::FileSystem& fileSystem,
                                 platform::EventLog& log)
    : files_(files), fileSystem_(fileSystem), log_(log) {}

// "Recorded_03-14-24 101500 (2).wav" passes, while " (1)", " (02)", " ()" and more than nine
// digits fail. Only the digit pattern of the stamp is checked, not whether it is a real date.
bool RecordingRepair::IsRecordingName(std::string_view name, std::string_view kSuffix) {
    // "Recorded_" "MM-DD-YY hhmmss" [" (N)"] ".wav" (or ".flac"), N from 2 on.
    constexpr std::string_view kPrefix = "Recorded_";
    constexpr std::size_t kStampLength = 15;
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
    name.remove_prefix(kPrefix.size());
    name.remove_suffix(kSuffix.size());
    if (name.size() < kStampLength) return false;
    const std::string_view stamp = name.substr(0, kStampLength);
    if (!digits(stamp.substr(0, 2)) || stamp[2] != '-' || !digits(stamp.substr(3, 2)) || stamp[5] != '-' ||
        !digits(stamp.substr(6, 2)) || stamp[8] != ' ' || !digits(stamp.substr(9, 6)))
        return false;
    const std::string_view number = name.substr(kStampLength);
    if (number.empty()) return true;
    if (number.size() < 4 || !number.starts_with(" (") || !number.ends_with(")")) return false;
    const std::string_view n = number.substr(2, number.size() - 3);
    return n.size() <= 9 && digits(n) && n[0] != '0' && n != "1";
}

std::optional<RecordingRepair::Finding> RecordingRepair::Inspect(platform::FileHandle file) {
    const std::int64_t length = files_.getFileSize(file);
    // A file shorter than the header cannot be one of ours, and one past 32 bits cannot be counted
    // by its sizes. The cap also keeps wholeFrames within the uint32 cast below.
    if (length < static_cast<std::int64_t>(kHeaderSize) || static_cast<std::uint64_t>(length) > kMaxFileLength)
        return std::nullopt;
    Header h{};
    if (!readHeader(files_, file, h)) return std::nullopt;
    if (!tagAt(h, 0, "RIFF") || !tagAt(h, 8, "WAVE") || !tagAt(h, 12, "fmt ") || get32(h, 16) != kFmtSize ||
        !tagAt(h, 38, "data"))
        return std::nullopt;

    // The PCM record the encoder writes, consistent in itself.
    const std::uint16_t tag = get16(h, 20);
    const std::uint16_t channels = get16(h, 22);
    const std::uint32_t rate = get32(h, 24);
    const std::uint32_t bytesPerSecond = get32(h, 28);
    const std::uint16_t blockAlign = get16(h, 32);
    const std::uint16_t bits = get16(h, 34);
    const std::uint16_t extraSize = get16(h, 36);
    // Only PCM (tag 1) of 8 or 16 bits with one or two channels is accepted, and blockAlign and
    // bytesPerSecond must follow from the other fields: 16-bit stereo at 44100 Hz needs 4 and
    // 176400.
    if (tag != 1 || channels < 1 || channels > 2 || (bits != 8 && bits != 16) || extraSize != 0 || rate < 1 ||
        blockAlign != channels * bits / 8 || static_cast<std::uint64_t>(bytesPerSecond) != std::uint64_t{rate} * blockAlign)
        return std::nullopt;

    // Sizes the encoder wrote together: whole frames, RIFF = data + 38.
    const std::uint32_t riffSize = get32(h, 4);
    const std::uint32_t dataSize = get32(h, 42);
    // The RIFF size must be data + 38 and the data size whole frames, otherwise the header is not
    // one the encoder wrote.
    if (std::uint64_t{riffSize} != std::uint64_t{dataSize} + kHeaderSize - 8 || dataSize % blockAlign != 0)
        return std::nullopt;
    const std::uint64_t audio = static_cast<std::uint64_t>(length) - kHeaderSize;
    // A trailing partial frame stays uncounted: 16-bit stereo with 1003 audio bytes gives 1000. A
    // header counting 800 then yields Finding{800, 1000, bytesPerSecond}; one counting 1000 or
    // more yields nothing.
    const std::uint64_t wholeFrames = audio - audio % blockAlign;
    if (dataSize >= wholeFrames) return std::nullopt;
    return Finding{dataSize, static_cast<std::uint32_t>(wholeFrames), bytesPerSecond};
}

bool RecordingRepair::Repair(const std::string& path, Finding& finding) {
    OpenFile file(files_, path, platform::GENERIC_READ | platform::GENERIC_WRITE);
    if (!file.isOpen()) return false;
    // Looked at again through the handle that writes.
    const auto again = Inspect(file.handle());
    if (!again) return false;
    finding = *again;
    Header h{};
    // Inspect keeps no bytes, so the header is read once more and only its two sizes are changed.
    if (!readHeader(files_, file.handle(), h)) return false;
    // For 1000 bytes of audio this writes RIFF size 1038 at byte 4 and data size 1000 at byte 42.
    put32(h, 4, finding.dataSizeAfter + kHeaderSize - 8);
    put32(h, 42, finding.dataSizeAfter);
    // One write for both sizes: a second interruption leaves the old pair
    // or the new one.
    std::uint32_t written = 0;
    return files_.writeFileAt(file.handle(), 0, h.data(), kHeaderSize, written) && written == kHeaderSize;
}

std::vector<RepairedRecording> RecordingRepair::RepairFolder(const std::string& folder) {
    std::vector<RepairedRecording> repaired;
    if (folder.empty()) return repaired;
    // Names are joined to the folder with exactly one '/', whether or not the folder ends in one.
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    for (const std::string& name : fileSystem_.filesInFolder(folder)) {
        // FLAC names are tested first, so a ".flac" name never reaches the WAV checks.
        if (IsRecordingName(name, ".flac")) {
            RepairFLACRecording(prefix + name, repaired);
            continue;
        }
        if (!IsRecordingName(name)) continue;
        const std::string path = prefix + name;
        std::optional<Finding> finding;
        {
            OpenFile file(files_, path, platform::GENERIC_READ);
            if (file.isOpen()) finding = Inspect(file.handle());
        }
        if (!finding) continue;
        // Taken from the first look, before Repair replaces finding with what it sees through its
        // own handle.
        const std::string counted = seconds(finding->dataSizeBefore, finding->bytesPerSecond);
        if (!Repair(path, *finding)) {
            log_.writeError("Recording " + path + " was not closed by its run; its header counts " + counted +
                            " of audio, but it could not be repaired");
            continue;
        }
        log_.writeError("Recording " + path + " was not closed by its run; repaired: its header counted " + counted +
                        " of audio, now all " + seconds(finding->dataSizeAfter, finding->bytesPerSecond) +
                        " on disk");
        repaired.push_back({path, finding->dataSizeBefore, finding->dataSizeAfter});
    }
    return repaired;
}

void RecordingRepair::RepairFLACRecording(const std::string& path, std::vector<RepairedRecording>& repaired) {
#if !SONIVELL_HAVE_FLAC
    // A build without FLAC writes none, and leaves another's alone.
    (void)path;
    (void)repaired;
#else
    // A killed FLAC recording decodes up to its last whole frame already;
    // the repair cuts a half-written frame and writes the length.
    const FLACRepairReport report = RepairFLAC(files_, path);
    // NotFLAC and Complete log nothing and add nothing to the result.
    if (report.result == FLACRepairResult::Failed) {
        log_.writeError("Recording " + path + " was not closed by its run, but it could not be repaired");
    } else if (report.result == FLACRepairResult::Repaired) {
        log_.writeError("Recording " + path + " was not closed by its run; repaired: its stream info now counts " +
                        seconds(static_cast<std::uint32_t>(std::min<std::uint64_t>(report.sampleFrames * 4, 0xFFFFFFFFu)),
                                44100 * 4) +
                        " of audio");
        repaired.push_back({path, 0, static_cast<std::uint32_t>(std::min<std::uint64_t>(report.sampleFrames * 4, 0xFFFFFFFFu))});
    }
#endif
}

std::vector<RepairedRecording> RepairRecordings(platform::Files& files, const platform::FileSystem& fileSystem,
                                                platform::EventLog& log, const std::string& folder) {
    // The repair object lives only for this call; the services it borrows must outlive it.
    return RecordingRepair(files, fileSystem, log).RepairFolder(folder);
}

}  // namespace sonivell
