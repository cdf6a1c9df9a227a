/*
 * Maps a handle-based file interface with Windows-style access, disposition and seek constants
 * onto POSIX descriptors, where each FileHandle is the descriptor number itself. createFile builds
 * open flags from those constants and keeps only regular files. The read and write calls loop
 * until the count is done or the file ends, retrying on EINTR.
 */
#include "platform/linux/PosixFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace sonivell::platform::linux_ {

namespace {

// A handle counts as valid only when it is non-negative and fits an int, so fd never truncates it.
bool validHandle(FileHandle file) {
    return file >= 0 && file <= std::numeric_limits<int>::max();
}

int fd(FileHandle file) { return static_cast<int>(file); }

}  // namespace

// shareMode has no POSIX counterpart and is not used.
FileHandle PosixFiles::createFile(const std::string& path, std::uint32_t access, std::uint32_t /*shareMode*/,
                                  std::uint32_t disposition) {
    if (path.empty() || path.find('\0') != std::string::npos) return INVALID_HANDLE_VALUE;
    const bool read = (access & GENERIC_READ) != 0;
    const bool write = (access & GENERIC_WRITE) != 0;
    // Non-blocking, so a FIFO or device put where a file was expected fails
    // below instead of hanging the open.
    int flags = O_CLOEXEC | O_NONBLOCK;
    // OPEN_NO_FOLLOW is a flag bit inside disposition. It is masked off before the switch so that
    // the rest selects the creation mode.
    if (disposition & OPEN_NO_FOLLOW) flags |= O_NOFOLLOW;
    if (read && write) flags |= O_RDWR;
    else if (write) flags |= O_WRONLY;
    else flags |= O_RDONLY;
    switch (disposition & ~OPEN_NO_FOLLOW) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: return INVALID_HANDLE_VALUE;
    }
    // Truncation needs write access, so CREATE_ALWAYS or TRUNCATE_EXISTING with read-only access
    // fails before anything is opened.
    if ((flags & O_TRUNC) && !write) return INVALID_HANDLE_VALUE;
    int result;
    do {
        result = ::open(path.c_str(), flags, 0666);
    } while (result < 0 && errno == EINTR);
    if (result < 0) return INVALID_HANDLE_VALUE;
    // A folder opens read-only without complaint; it is not a file, nor is a
    // FIFO, socket or device.
    struct stat st {};
    // Clearing O_NONBLOCK after the check gives later reads and writes ordinary blocking
    // behaviour. Any failure here closes the descriptor.
    if (::fstat(result, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::fcntl(result, F_SETFL, ::fcntl(result, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(result);
        return INVALID_HANDLE_VALUE;
    }
    return result;
}

bool PosixFiles::writeFile(FileHandle file, const void* data, std::uint32_t count, std::uint32_t& written) {
    written = 0;
    if (!validHandle(file) || (data == nullptr && count > 0)) return false;
    const auto* bytes = static_cast<const char*>(data);
    while (written < count) {
        const ssize_t n = ::write(fd(file), bytes + written, count - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;  // ENOSPC, EFBIG (file-size limit), EIO...
        }
        // A zero-byte write makes no progress, so it fails instead of looping for ever.
        if (n == 0) return false;
        written += static_cast<std::uint32_t>(n);
    }
    return true;
}

bool PosixFiles::readFileAt(FileHandle file, std::uint64_t offset, void* data, std::uint32_t count,
                            std::uint32_t& read) {
    read = 0;
    // An offset beyond off_t's range is refused because the cast to off_t could not hold it.
    if (!validHandle(file) || (data == nullptr && count > 0) ||
        offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return false;
    auto* bytes = static_cast<char*>(data);
    while (read < count) {
        const ssize_t n = ::pread(fd(file), bytes + read, count - read, static_cast<off_t>(offset + read));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Stopping early still returns true, with read giving the count before the end: asking for
        // 100 bytes at offset 950 of a 1000-byte file gives read 50.
        if (n == 0) break;  // the end of the file
        read += static_cast<std::uint32_t>(n);
    }
    return true;
}

bool PosixFiles::writeFileAt(FileHandle file, std::uint64_t offset, const void* data, std::uint32_t count,
                             std::uint32_t& written) {
    written = 0;
    if (!validHandle(file) || (data == nullptr && count > 0) ||
        offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return false;
    const auto* bytes = static_cast<const char*>(data);
    while (written < count) {
        const ssize_t n = ::pwrite(fd(file), bytes + written, count - written, static_cast<off_t>(offset + written));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        written += static_cast<std::uint32_t>(n);
    }
    return true;
}

std::int64_t PosixFiles::setFilePointer(FileHandle file, std::int64_t distance, std::uint32_t origin) {
    if (!validHandle(file)) return -1;
    int whence;
    switch (origin) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: return -1;
    }
    // Returns the new offset, or -1 for a bad handle, an unknown origin or a failed seek such as
    // one to a negative position.
    const off_t position = ::lseek(fd(file), static_cast<off_t>(distance), whence);
    return position < 0 ? -1 : static_cast<std::int64_t>(position);
}

std::int64_t PosixFiles::getFileSize(FileHandle file) {
    struct stat st {};
    if (!validHandle(file) || ::fstat(fd(file), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool PosixFiles::isDeleted(FileHandle file) {
    struct stat st {};
    if (!validHandle(file) || ::fstat(fd(file), &st) != 0) return false;
    // A link count of zero means the file has been unlinked from every folder while this
    // descriptor still holds it open.
    return st.st_nlink == 0;
}

// Cuts or extends the file to the current offset, as set by setFilePointer.
bool PosixFiles::setEndOfFile(FileHandle file) {
    if (!validHandle(file)) return false;
    const off_t position = ::lseek(fd(file), 0, SEEK_CUR);
    if (position < 0) return false;
    int result;
    do {
        result = ::ftruncate(fd(file), position);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool PosixFiles::closeHandle(FileHandle file) {
    if (!validHandle(file)) return false;
    // The descriptor is gone after close() whatever it returns; EINTR must
    // not lead to a second close of a number that may be reused.
    return ::close(fd(file)) == 0 || errno == EINTR;
}

}  // namespace sonivell::platform::linux_
