/*
 * Wraps Win32 file handles for the Files interface. It keeps a set of the handles createFile
 * returned that closeHandle has not yet closed. Each call checks its handle against that set
 * before touching it, and the destructor closes the handles still open. openRegularFile does the
 * opening and rejects anything that is not a plain file on a disk. Positioned reads and writes go
 * through atOffset, which restores the sequential position around each call, and all the loops run
 * until the whole count is done.
 */
#include "platform/win32/Win32Files.h"

#include "platform/win32/WideText.h"

namespace sonivell::platform::win32 {
namespace {
// Our names, taken before windows.h makes macros of some of them.
constexpr FileHandle kNoFile = INVALID_HANDLE_VALUE;
// The no-follow request travels as an extra bit in the disposition argument and is removed before
// CreateFileW sees it.
constexpr std::uint32_t kNoFollow = OPEN_NO_FOLLOW;
constexpr std::uint32_t kWrite = GENERIC_WRITE;
}  // namespace
}  // namespace sonivell::platform::win32

#include <windows.h>

namespace sonivell::platform::win32 {

namespace {

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// Positioned I/O on a synchronous handle moves the file's position: it is
// put back, so the sequential writer's place stays where it was.
template <typename Io>
bool atOffset(HANDLE file, std::uint64_t offset, Io io) {
    LARGE_INTEGER here{};
    // Moving zero bytes from the current position reads where the file stands now.
    if (!SetFilePointerEx(file, LARGE_INTEGER{}, &here, FILE_CURRENT)) return false;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const bool ok = io(&at);
    const DWORD error = GetLastError();
    SetFilePointerEx(file, here, nullptr, FILE_BEGIN);
    // The error code is saved across the restoring seek, so callers still see the I/O call's own
    // error, such as ERROR_HANDLE_EOF.
    SetLastError(error);
    return ok;
}

}  // namespace

void* openRegularFile(const std::string& path, std::uint32_t access, std::uint32_t shareMode,
                      std::uint32_t disposition, bool noFollow) {
    const auto wide = toWide(path);
    if (!wide || wide->empty()) return nullptr;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target, so the attribute
    // check below can see the link.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    // FILE_SHARE_DELETE is always added, whatever share mode the caller asked for.
    const HANDLE file = CreateFileW(wide->c_str(), access, shareMode | FILE_SHARE_DELETE, nullptr, disposition,
                                    flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    // The check is made on the open handle, not on the name, so the object checked is the one
    // returned.
    const bool regular = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                         (!noFollow || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0);
    if (!regular) {
        CloseHandle(file);
        return nullptr;
    }
    return file;
}

bool isDeletedWhileOpen(void* handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    // When the link count is not zero, FileStandardInfo is asked as well, because it also reports
    // a deletion that is still pending.
    if (GetFileInformationByHandle(handle, &info) && info.nNumberOfLinks == 0) return true;
    FILE_STANDARD_INFO standard{};
    return GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) &&
           (standard.DeletePending || standard.NumberOfLinks == 0);
}

Win32Files::~Win32Files() {
    for (const FileHandle file : open_) CloseHandle(handleOf(file));
}

FileHandle Win32Files::createFile(const std::string& path, std::uint32_t access, std::uint32_t shareMode,
                                  std::uint32_t disposition) {
    const std::uint32_t how = disposition & ~kNoFollow;
    // Only the five standard dispositions, CREATE_NEW through TRUNCATE_EXISTING, pass; any other
    // value fails before anything is opened.
    if (how < CREATE_NEW || how > TRUNCATE_EXISTING) return kNoFile;
    // Emptying a file is writing to it.
    if ((how == CREATE_ALWAYS || how == TRUNCATE_EXISTING) && (access & kWrite) == 0) return kNoFile;
    void* file = openRegularFile(path, access, shareMode, how, (disposition & kNoFollow) != 0);
    if (file == nullptr) return kNoFile;
    const auto handle = reinterpret_cast<FileHandle>(file);
    open_.insert(handle);
    return handle;
}

bool Win32Files::writeFile(FileHandle file, const void* data, std::uint32_t count, std::uint32_t& written) {
    written = 0;
    // written counts only the bytes accepted, so after a failure it tells how far the write got.
    if (!isOpen(file) || (data == nullptr && count > 0)) return false;
    const auto* bytes = static_cast<const char*>(data);
    while (written < count) {
        DWORD n = 0;
        // A write that reports zero bytes ends as a failure rather than looping forever.
        if (!WriteFile(handleOf(file), bytes + written, count - written, &n, nullptr) || n == 0) return false;
        written += n;
    }
    return true;
}

bool Win32Files::readFileAt(FileHandle file, std::uint64_t offset, void* data, std::uint32_t count,
                            std::uint32_t& read) {
    read = 0;
    // Offsets above INT64_MAX are refused, because file positions are signed 64-bit values.
    if (!isOpen(file) || (data == nullptr && count > 0) || offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
    auto* bytes = static_cast<char*>(data);
    while (read < count) {
        DWORD n = 0;
        const bool ok = atOffset(handleOf(file), offset + read, [&](OVERLAPPED* at) {
            return ReadFile(handleOf(file), bytes + read, count - read, &n, at) != 0;
        });
        if (!ok) return GetLastError() == ERROR_HANDLE_EOF;  // at or past the end: what came is all
        // Example: asking for 100 bytes 40 before the end, the first read returns 40. The next
        // read reports end of file or zero bytes, and the call succeeds with read set to 40.
        if (n == 0) break;
        read += n;
    }
    return true;
}

bool Win32Files::writeFileAt(FileHandle file, std::uint64_t offset, const void* data, std::uint32_t count,
                             std::uint32_t& written) {
    written = 0;
    if (!isOpen(file) || (data == nullptr && count > 0) || offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
    const auto* bytes = static_cast<const char*>(data);
    while (written < count) {
        DWORD n = 0;
        const bool ok = atOffset(handleOf(file), offset + written, [&](OVERLAPPED* at) {
            return WriteFile(handleOf(file), bytes + written, count - written, &n, at) != 0;
        });
        if (!ok || n == 0) return false;
        written += n;
    }
    return true;
}

std::int64_t Win32Files::setFilePointer(FileHandle file, std::int64_t distance, std::uint32_t origin) {
    // Origins 0, 1 and 2 are FILE_BEGIN, FILE_CURRENT and FILE_END. -1 marks any failure, since a
    // real position is never negative.
    if (!isOpen(file) || origin > 2) return -1;
    LARGE_INTEGER move{};
    move.QuadPart = distance;
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(handleOf(file), move, &position, origin)) return -1;
    return position.QuadPart;
}

std::int64_t Win32Files::getFileSize(FileHandle file) {
    LARGE_INTEGER size{};
    if (!isOpen(file) || !GetFileSizeEx(handleOf(file), &size)) return -1;
    return size.QuadPart;
}

bool Win32Files::setEndOfFile(FileHandle file) { return isOpen(file) && SetEndOfFile(handleOf(file)) != 0; }

bool Win32Files::isDeleted(FileHandle file) { return isOpen(file) && isDeletedWhileOpen(handleOf(file)); }

bool Win32Files::closeHandle(FileHandle file) {
    // The handle is erased first, so it is forgotten even when CloseHandle fails, and a second
    // close of the same value returns false.
    if (open_.erase(file) == 0) return false;
    return CloseHandle(handleOf(file)) != 0;
}

}  // namespace sonivell::platform::win32
