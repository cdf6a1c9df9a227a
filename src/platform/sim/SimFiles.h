#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace sonivell::platform::sim {

// Real files (tests point them into temporary folders) with every call
// recorded and every call able to fail on the test's word, including a disk
// that fills up at a chosen length.
class SimFiles final : public Files {
public:
    enum class Op { CreateFile, ReadFileAt, WriteFile, WriteFileAt, SetFilePointer, GetFileSize, SetEndOfFile, CloseHandle };

    struct Call {
        Op op = Op::CreateFile;
        FileHandle file = INVALID_HANDLE_VALUE;  // the handle returned, for CreateFile
        std::string path;                        // CreateFile only
        std::uint32_t access = 0;                // CreateFile: access; SetFilePointer: origin
        std::uint32_t shareMode = 0;
        std::uint32_t disposition = 0;
        std::int64_t offset = 0;  // ReadFileAt, WriteFileAt: offset; SetFilePointer: distance
        std::uint32_t count = 0;  // bytes asked to read or write
        bool ok = false;
    };

    ~SimFiles() override;

    FileHandle createFile(const std::string& path, std::uint32_t access, std::uint32_t shareMode,
                          std::uint32_t disposition) override;
    bool writeFile(FileHandle file, const void* data, std::uint32_t count, std::uint32_t& written) override;
    bool readFileAt(FileHandle file, std::uint64_t offset, void* data, std::uint32_t count,
                    std::uint32_t& read) override;
    bool writeFileAt(FileHandle file, std::uint64_t offset, const void* data, std::uint32_t count,
                     std::uint32_t& written) override;
    std::int64_t setFilePointer(FileHandle file, std::int64_t distance, std::uint32_t origin) override;
    std::int64_t getFileSize(FileHandle file) override;
    // Asked of the real file; a question, so not in the call log.
    bool isDeleted(FileHandle file) override;
    bool setEndOfFile(FileHandle file) override;
    bool closeHandle(FileHandle file) override;

    // The next `times` calls of op fail (a failing write writes nothing).
    void failNext(Op op, int times = 1) { failures_[op] += times; }
    void clearFailures() { failures_.clear(); }
    // No file grows past this length: a write that would is cut short at it
    // and fails, as on a full disk. nullopt lifts the limit.
    void setDiskLimit(std::optional<std::uint64_t> length) { diskLimit_ = length; }

    [[nodiscard]] const std::vector<Call>& calls() const { return calls_; }
    [[nodiscard]] std::vector<Call> callsOf(Op op) const;
    void clearCalls() { calls_.clear(); }
    // Files created and not yet closed.
    [[nodiscard]] std::size_t openFiles() const { return open_.size(); }

private:
    bool failing(Op op);
    bool write(FileHandle file, std::optional<std::uint64_t> offset, const void* data, std::uint32_t count,
               std::uint32_t& written);

    std::map<Op, int> failures_;
    std::optional<std::uint64_t> diskLimit_;
    std::vector<Call> calls_;
    std::map<FileHandle, std::string> open_;
};

}  // namespace sonivell::platform::sim
