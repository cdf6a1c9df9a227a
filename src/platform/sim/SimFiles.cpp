/*
 * Backs file handles with real host descriptors: createFile opens one and enters it in the open
 * map, and every other call acts only on handles found there. Each public call except isDeleted
 * appends a Call record and consumes a pending failure for its op, so a test can make the next n
 * calls fail. Both write calls share one helper that enforces the disk limit by cutting short any
 * write that would pass it. The destructor closes every descriptor still open.
 */
#include "platform/sim/SimFiles.h"

#include <cstdio>

#include <algorithm>

#include "platform/sim/HostFile.h"

namespace sonivell::platform::sim {

SimFiles::~SimFiles() {
    for (const auto& [file, path] : open_) host::closeFile(static_cast<int>(file));
}

namespace {

SimFiles::Call newCall(SimFiles::Op op, FileHandle file) {
    SimFiles::Call call{};
    call.op = op;
    call.file = file;
    return call;
}

}  // namespace

// A count at zero or below means no failure; otherwise one failure is used up.
bool SimFiles::failing(Op op) {
    const auto it = failures_.find(op);
    if (it == failures_.end() || it->second <= 0) return false;
    --it->second;
    return true;
}

std::vector<SimFiles::Call> SimFiles::callsOf(Op op) const {
    std::vector<Call> result;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(result), [op](const Call& c) { return c.op == op; });
    return result;
}

FileHandle SimFiles::createFile(const std::string& path, std::uint32_t access, std::uint32_t shareMode,
                                std::uint32_t disposition) {
    // The handle stays invalid unless the host open succeeds, so ok follows from it.
    Call call = newCall(Op::CreateFile, INVALID_HANDLE_VALUE);
    call.path = path;
    call.access = access;
    call.shareMode = shareMode;
    call.disposition = disposition;
    host::Open how = host::Open::Existing;
    bool known = true;  // a disposition the real services know
    // The no-follow bit is masked off to pick the disposition and passed on separately; any
    // unknown value fails without touching the disk.
    switch (disposition & ~OPEN_NO_FOLLOW) {
    case CREATE_NEW: how = host::Open::CreateNew; break;
    case CREATE_ALWAYS: how = host::Open::CreateAlways; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: how = host::Open::OpenAlways; break;
    case TRUNCATE_EXISTING: how = host::Open::TruncateExisting; break;
    default: known = false; break;
    }
    // failing() runs only for a known disposition, so an unknown one does not use up a scripted
    // failure.
    if (known && !failing(Op::CreateFile) && !path.empty()) {
        // Regular files only, as the real service.
        const int fd = host::openFile(path, (access & GENERIC_READ) != 0, how, (disposition & OPEN_NO_FOLLOW) != 0);
        if (fd >= 0) {
            call.file = fd;
            open_[fd] = path;
        }
    }
    call.ok = call.file != INVALID_HANDLE_VALUE;
    calls_.push_back(call);
    return call.file;
}

bool SimFiles::write(FileHandle file, std::optional<std::uint64_t> offset, const void* data, std::uint32_t count,
                     std::uint32_t& written) {
    written = 0;
    // Null data is accepted only with a zero count.
    if (!open_.count(file) || (data == nullptr && count > 0)) return false;
    const int fd = static_cast<int>(file);
    // Without an offset the current position is read, so the disk limit is measured from where the
    // write lands.
    const long long start = offset ? static_cast<long long>(*offset) : host::seek(fd, 0, SEEK_CUR);
    if (start < 0) return false;
    std::uint32_t allowed = count;
    if (diskLimit_) {
        // With a limit of 100 and a start of 90, a 30-byte write is allowed 10 bytes, sets written
        // to 10 and returns false.
        const std::uint64_t room = *diskLimit_ > static_cast<std::uint64_t>(start)
                                       ? *diskLimit_ - static_cast<std::uint64_t>(start)
                                       : 0;
        allowed = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, room));
    }
    const auto* bytes = static_cast<const char*>(data);
    while (written < allowed) {
        const long long n = offset ? host::writeAt(fd, bytes + written, allowed - written,
                                                   static_cast<std::uint64_t>(start) + written)
                                   : host::writeHere(fd, bytes + written, allowed - written);
        // A zero or negative host result ends the write as a failure, so the loop cannot spin.
        if (n <= 0) return false;
        written += static_cast<std::uint32_t>(n);
    }
    // A write cut short by the limit returns false even though written counts the bytes that
    // landed.
    return written == count;
}

bool SimFiles::writeFile(FileHandle file, const void* data, std::uint32_t count, std::uint32_t& written) {
    Call call = newCall(Op::WriteFile, file);
    call.count = count;
    written = 0;
    // A failure consumed here skips the write entirely, leaving written at zero.
    call.ok = !failing(Op::WriteFile) && write(file, std::nullopt, data, count, written);
    calls_.push_back(call);
    return call.ok;
}

bool SimFiles::readFileAt(FileHandle file, std::uint64_t offset, void* data, std::uint32_t count,
                          std::uint32_t& read) {
    Call call = newCall(Op::ReadFileAt, file);
    call.offset = static_cast<std::int64_t>(offset);
    call.count = count;
    read = 0;
    if (!failing(Op::ReadFileAt) && open_.count(file) && (data != nullptr || count == 0)) {
        call.ok = true;
        auto* bytes = static_cast<char*>(data);
        while (read < count) {
            const long long n = host::readAt(static_cast<int>(file), bytes + read, count - read, offset + read);
            // Only a host error turns the call into a failure.
            if (n < 0) {
                call.ok = false;
                break;
            }
            // Zero means end of file: the read stops short and still counts as ok, with read
            // giving the bytes actually copied.
            if (n == 0) break;
            read += static_cast<std::uint32_t>(n);
        }
    }
    calls_.push_back(call);
    return call.ok;
}

bool SimFiles::writeFileAt(FileHandle file, std::uint64_t offset, const void* data, std::uint32_t count,
                           std::uint32_t& written) {
    Call call = newCall(Op::WriteFileAt, file);
    call.offset = static_cast<std::int64_t>(offset);
    call.count = count;
    written = 0;
    call.ok = !failing(Op::WriteFileAt) && write(file, offset, data, count, written);
    calls_.push_back(call);
    return call.ok;
}

std::int64_t SimFiles::setFilePointer(FileHandle file, std::int64_t distance, std::uint32_t origin) {
    Call call = newCall(Op::SetFilePointer, file);
    call.access = origin;
    call.offset = distance;
    std::int64_t position = -1;
    // Origins above FILE_END are rejected; the three known ones map to SEEK_SET, SEEK_CUR and
    // SEEK_END.
    if (!failing(Op::SetFilePointer) && open_.count(file) && origin <= FILE_END) {
        const int whence = origin == FILE_BEGIN ? SEEK_SET : origin == FILE_CURRENT ? SEEK_CUR : SEEK_END;
        position = host::seek(static_cast<int>(file), distance, whence);
    }
    call.ok = position >= 0;
    calls_.push_back(call);
    return position < 0 ? -1 : position;
}

bool SimFiles::isDeleted(FileHandle file) { return open_.count(file) && host::deleted(static_cast<int>(file)); }

std::int64_t SimFiles::getFileSize(FileHandle file) {
    Call call = newCall(Op::GetFileSize, file);
    std::int64_t length = -1;
    if (!failing(Op::GetFileSize) && open_.count(file)) length = host::size(static_cast<int>(file));
    call.ok = length >= 0;
    calls_.push_back(call);
    return length;
}

bool SimFiles::setEndOfFile(FileHandle file) {
    Call call = newCall(Op::SetEndOfFile, file);
    if (!failing(Op::SetEndOfFile) && open_.count(file)) {
        call.ok = host::truncateHere(static_cast<int>(file));
    }
    calls_.push_back(call);
    return call.ok;
}

bool SimFiles::closeHandle(FileHandle file) {
    Call call = newCall(Op::CloseHandle, file);
    const auto it = open_.find(file);
    if (it != open_.end()) {
        // Like the real call, a failing close still releases the handle.
        host::closeFile(static_cast<int>(file));
        open_.erase(it);
        // The failure is consumed only when the handle was open; an unknown handle fails without
        // using one up.
        call.ok = !failing(Op::CloseHandle);
    }
    calls_.push_back(call);
    return call.ok;
}

}  // namespace sonivell::platform::sim
