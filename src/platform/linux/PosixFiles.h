#pragma once

#include "platform/Files.h"

namespace sonivell::platform::linux_ {

// Files over POSIX descriptors. A handle is the descriptor itself. Linux
// has no sharing modes: every file may be read and written by others while
// it is open, which is what the encoder asks for anyway.
class PosixFiles final : public Files {
public:
    FileHandle createFile(const std::string& path, std::uint32_t access, std::uint32_t shareMode,
                          std::uint32_t disposition) override;
    bool writeFile(FileHandle file, const void* data, std::uint32_t count, std::uint32_t& written) override;
    bool readFileAt(FileHandle file, std::uint64_t offset, void* data, std::uint32_t count,
                    std::uint32_t& read) override;
    bool writeFileAt(FileHandle file, std::uint64_t offset, const void* data, std::uint32_t count,
                     std::uint32_t& written) override;
    std::int64_t setFilePointer(FileHandle file, std::int64_t distance, std::uint32_t origin) override;
    std::int64_t getFileSize(FileHandle file) override;
    bool isDeleted(FileHandle file) override;
    bool setEndOfFile(FileHandle file) override;
    bool closeHandle(FileHandle file) override;
};

}  // namespace sonivell::platform::linux_
