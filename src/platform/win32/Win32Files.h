#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "platform/Files.h"

namespace sonivell::platform::win32 {

// The file calls that the real files and the simulated platform's host
// files share. A handle is a HANDLE, nullptr when none.
//
// Opens a regular file on a disk with CreateFileW. Others may always delete
// or rename it while it is open (FILE_SHARE_DELETE), as on POSIX, so the
// user can move the output folder away under an open recording. Folders,
// devices (NUL, CON, COM1), pipes fail; with noFollow so does a link
// (a reparse point) under the name.
[[nodiscard]] void* openRegularFile(const std::string& path, std::uint32_t access, std::uint32_t shareMode,
                                    std::uint32_t disposition, bool noFollow);
// True when the open file has no name left: its link count is zero or its
// deletion waits for the last handle to close (Windows keeps a deleted
// file's name until then).
[[nodiscard]] bool isDeletedWhileOpen(void* handle);

// Files through CreateFileW/ReadFile/WriteFile/SetFilePointerEx. A handle is
// the HANDLE itself; only handles this object opened and has not closed are
// taken, so a stale number can never close someone else's handle.
class Win32Files final : public Files {
public:
    Win32Files() = default;
    ~Win32Files() override;
    Win32Files(const Win32Files&) = delete;
    Win32Files& operator=(const Win32Files&) = delete;

    FileHandle createFile(const std::string& path, std::uint32_t access, std::uint32_t shareMode,
                          std::uint32_t disposition) override;
    bool writeFile(FileHandle file, const void* data, std::uint32_t count, std::uint32_t& written) override;
    bool readFileAt(FileHandle file, std::uint64_t offset, void* data, std::uint32_t count,
                    std::uint32_t& read) override;
    bool writeFileAt(FileHandle file, std::uint64_t offset, const void* data, std::uint32_t count,
                     std::uint32_t& written) override;
    std::int64_t setFilePointer(FileHandle file, std::int64_t distance, std::uint32_t origin) override;
    std::int64_t getFileSize(FileHandle file) override;
    bool setEndOfFile(FileHandle file) override;
    bool isDeleted(FileHandle file) override;
    bool closeHandle(FileHandle file) override;

private:
    [[nodiscard]] bool isOpen(FileHandle file) const { return open_.count(file) != 0; }

    std::set<FileHandle> open_;
};

}  // namespace sonivell::platform::win32
