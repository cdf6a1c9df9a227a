/*
 * Opens regular files and moves bytes in them through C runtime descriptors, with a Windows and a
 * POSIX implementation chosen at compile time. openFile yields the descriptor that each other call
 * takes until closeFile. readAt and writeAt work at a given offset, while writeHere, seek and
 * truncateHere use the descriptor's own position. size and deleted ask about the open file, not
 * about its name.
 */
#include "platform/sim/HostFile.h"

#include <sys/stat.h>

#ifdef _WIN32
#include "platform/win32/Win32Files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace sonivell::platform::sim::host {

#ifdef _WIN32

namespace {

// This is the descriptor's own OS handle, not a duplicate, so it must not be closed here.
HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Positioned I/O on Windows moves the file's position: it is put back.
template <typename Io>
long long atOffset(int fd, std::uint64_t offset, Io io) {
    // A failing seek returns before any I/O, so the position is never lost.
    const long long here = _lseeki64(fd, 0, SEEK_CUR);
    if (here < 0) return -1;
    OVERLAPPED at{};
    // The 64-bit offset is split into DWORD halves: 0x100000010 gives Offset 0x10 and OffsetHigh
    // 1.
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD moved = 0;
    const bool ok = io(&at, &moved);
    // The position is restored whether or not the I/O succeeded.
    _lseeki64(fd, here, SEEK_SET);
    // Reading at or past the end reports ERROR_HANDLE_EOF, which becomes 0 bytes, as pread
    // returns.
    if (!ok) return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return moved;
}

}  // namespace

int openFile(const std::string& path, bool readable, Open how, bool noFollow) {
    DWORD disposition = OPEN_EXISTING;
    switch (how) {
    case Open::Existing: disposition = OPEN_EXISTING; break;
    case Open::CreateNew: disposition = CREATE_NEW; break;
    case Open::CreateAlways: disposition = CREATE_ALWAYS; break;
    case Open::OpenAlways: disposition = OPEN_ALWAYS; break;
    case Open::TruncateExisting: disposition = TRUNCATE_EXISTING; break;
    }
    // Write access is always requested and read access only when readable; the sharing modes let
    // other opens of the file read and write.
    void* const h = win32::openRegularFile(path, GENERIC_WRITE | (readable ? GENERIC_READ : 0),
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, disposition, noFollow);
    if (h == nullptr) return -1;
    // On success the descriptor owns the handle; on failure the handle is closed here so that it
    // does not leak.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | (readable ? _O_RDWR : _O_WRONLY));
    if (fd < 0) CloseHandle(h);
    return fd;
}

void closeFile(int fd) { _close(fd); }

long long readAt(int fd, void* data, std::size_t count, std::uint64_t offset) {
    return atOffset(fd, offset, [&](OVERLAPPED* at, DWORD* moved) {
        return ReadFile(handleOf(fd), data, static_cast<DWORD>(count), moved, at) != 0;
    });
}

long long writeAt(int fd, const void* data, std::size_t count, std::uint64_t offset) {
    return atOffset(fd, offset, [&](OVERLAPPED* at, DWORD* moved) {
        return WriteFile(handleOf(fd), data, static_cast<DWORD>(count), moved, at) != 0;
    });
}

long long writeHere(int fd, const void* data, std::size_t count) {
    return _write(fd, data, static_cast<unsigned>(count));
}

long long seek(int fd, long long distance, int whence) { return _lseeki64(fd, distance, whence); }

long long size(int fd) {
    LARGE_INTEGER bytes{};
    return GetFileSizeEx(handleOf(fd), &bytes) ? bytes.QuadPart : -1;
}

bool truncateHere(int fd) {
    const long long here = _lseeki64(fd, 0, SEEK_CUR);
    // The file is cut or extended to the current position, so seek followed by truncateHere sets
    // its size.
    return here >= 0 && _chsize_s(fd, here) == 0;
}

bool deleted(int fd) { return win32::isDeletedWhileOpen(handleOf(fd)); }

#else

int openFile(const std::string& path, bool readable, Open how, bool noFollow) {
    // O_NONBLOCK keeps open from blocking on a FIFO with no other end and is cleared once the file
    // is known to be regular; O_CLOEXEC keeps the descriptor out of child processes.
    int flags = O_CLOEXEC | O_NONBLOCK | (readable ? O_RDWR : O_WRONLY) | (noFollow ? O_NOFOLLOW : 0);
    switch (how) {
    case Open::Existing: break;
    case Open::CreateNew: flags |= O_CREAT | O_EXCL; break;
    case Open::CreateAlways: flags |= O_CREAT | O_TRUNC; break;
    case Open::OpenAlways: flags |= O_CREAT; break;
    case Open::TruncateExisting: flags |= O_TRUNC; break;
    }
    // The mode 0666 is narrowed by the umask and matters only when a file is created.
    const int fd = ::open(path.c_str(), flags, 0666);
    struct stat st {};
    // A file that is not regular, or a failure to clear O_NONBLOCK, closes the descriptor and
    // gives -1.
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
                    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void closeFile(int fd) { ::close(fd); }

long long readAt(int fd, void* data, std::size_t count, std::uint64_t offset) {
    // pread and pwrite leave the descriptor's position where it was and return -1 on failure.
    return ::pread(fd, data, count, static_cast<off_t>(offset));
}

long long writeAt(int fd, const void* data, std::size_t count, std::uint64_t offset) {
    return ::pwrite(fd, data, count, static_cast<off_t>(offset));
}

long long writeHere(int fd, const void* data, std::size_t count) { return ::write(fd, data, count); }

long long seek(int fd, long long distance, int whence) { return ::lseek(fd, static_cast<off_t>(distance), whence); }

long long size(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

bool truncateHere(int fd) {
    const off_t here = ::lseek(fd, 0, SEEK_CUR);
    return here >= 0 && ::ftruncate(fd, here) == 0;
}

bool deleted(int fd) {
    struct stat st {};
    // A link count of zero means every name of the file was removed while the descriptor stays
    // open.
    return ::fstat(fd, &st) == 0 && st.st_nlink == 0;
}

#endif

}  // namespace sonivell::platform::sim::host
