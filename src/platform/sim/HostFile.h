#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The simulated platform writes real files in a test's folder; these are the
// few calls on them that POSIX and Windows spell differently. A file is a C
// runtime descriptor on both.
namespace sonivell::platform::sim::host {

enum class Open { Existing, CreateNew, CreateAlways, OpenAlways, TruncateExisting };

// Regular files only, opened without waiting on a FIFO or device; with
// noFollow a link under the name is refused. -1 on failure. On Windows the
// file may be deleted or renamed while open, as on POSIX.
int openFile(const std::string& path, bool readable, Open how, bool noFollow = false);
void closeFile(int fd);
// At an offset, without moving the file's position; the bytes moved, or -1.
long long readAt(int fd, void* data, std::size_t count, std::uint64_t offset);
long long writeAt(int fd, const void* data, std::size_t count, std::uint64_t offset);
// At the file's position, moving it.
long long writeHere(int fd, const void* data, std::size_t count);
// -1 on failure.
long long seek(int fd, long long distance, int whence);
long long size(int fd);
bool truncateHere(int fd);
// The file was deleted (or is about to be, once closed) while open.
bool deleted(int fd);

}  // namespace sonivell::platform::sim::host
