#pragma once

#include <cstdint>
#include <string>

namespace sonivell::platform {

// An open file; INVALID_HANDLE_VALUE when none.
using FileHandle = std::intptr_t;
inline constexpr FileHandle INVALID_HANDLE_VALUE = -1;

// Access rights.
inline constexpr std::uint32_t GENERIC_READ = 0x80000000u;
inline constexpr std::uint32_t GENERIC_WRITE = 0x40000000u;
// Sharing: what other openers may do while the file is open.
inline constexpr std::uint32_t FILE_SHARE_READ = 1;
inline constexpr std::uint32_t FILE_SHARE_WRITE = 2;
// Dispositions.
inline constexpr std::uint32_t CREATE_NEW = 1;     // fail if it exists
inline constexpr std::uint32_t CREATE_ALWAYS = 2;  // an existing file is replaced (emptied)
inline constexpr std::uint32_t OPEN_EXISTING = 3;
inline constexpr std::uint32_t OPEN_ALWAYS = 4;
inline constexpr std::uint32_t TRUNCATE_EXISTING = 5;
// Added to a disposition: a symbolic link in the path's last part is not
// followed; the open fails. For files in a folder others may put links in.
inline constexpr std::uint32_t OPEN_NO_FOLLOW = 0x100;
// Origins of setFilePointer.
inline constexpr std::uint32_t FILE_BEGIN = 0;
inline constexpr std::uint32_t FILE_CURRENT = 1;
inline constexpr std::uint32_t FILE_END = 2;

// Files as the encoder writes them: one sequential writer per file, with
// 64-bit positions and lengths. None of the calls throws.
class Files {
public:
    virtual ~Files() = default;

    // Opens or creates a regular file, never waiting: a folder, FIFO, socket
    // or device fails at once. Returns INVALID_HANDLE_VALUE on failure
    // (missing or read-only folder, bad path, no permission, not a regular
    // file, a link where OPEN_NO_FOLLOW forbids one).
    [[nodiscard]] virtual FileHandle createFile(const std::string& path, std::uint32_t access,
                                                std::uint32_t shareMode, std::uint32_t disposition) = 0;
    // Writes count bytes at the current position and advances it. True when
    // all were written; on failure (full disk, file-size limit) false, with
    // written holding what did reach the file.
    virtual bool writeFile(FileHandle file, const void* data, std::uint32_t count, std::uint32_t& written) = 0;
    // Reads up to count bytes at offset without moving the current position.
    // True when the read worked, with read holding the bytes that arrived
    // (fewer than count only at the end of the file); false on failure.
    virtual bool readFileAt(FileHandle file, std::uint64_t offset, void* data, std::uint32_t count,
                            std::uint32_t& read) = 0;
    // Writes count bytes at offset without moving the current position.
    virtual bool writeFileAt(FileHandle file, std::uint64_t offset, const void* data, std::uint32_t count,
                             std::uint32_t& written) = 0;
    // Moves the current position; returns the new position, -1 on failure.
    virtual std::int64_t setFilePointer(FileHandle file, std::int64_t distance, std::uint32_t origin) = 0;
    // The file's length in bytes, -1 on failure.
    [[nodiscard]] virtual std::int64_t getFileSize(FileHandle file) = 0;
    // Cuts the file (or extends it) to end at the current position.
    virtual bool setEndOfFile(FileHandle file) = 0;
    // True when the open file has no name left in any folder: it was deleted,
    // alone or with its folder (a renamed or moved file still has one).
    // False for a handle that is not open or when it cannot be told.
    [[nodiscard]] virtual bool isDeleted(FileHandle file) = 0;
    // Closes the handle; false for a handle that is not open.
    virtual bool closeHandle(FileHandle file) = 0;
};

}  // namespace sonivell::platform
