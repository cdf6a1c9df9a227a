// What the encoder and the output folder rely on of files, kept by the real
// service of each system and by the simulated one: positions, dispositions,
// regular files only, the watch on an open file, and names in any script.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/SimFiles.h"
#include "support/EncoderTestSupport.h"
#ifdef _WIN32
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32Files.h"
#else
#include "platform/linux/PosixFileSystem.h"
#include "platform/linux/PosixFiles.h"
#endif

namespace fs = std::filesystem;
using namespace sonivell;
using namespace sonivell::platform;
using sonivell::test::TempDir;

namespace {

#ifdef _WIN32
using RealFiles = win32::Win32Files;
using RealFileSystem = win32::Win32FileSystem;
#else
using RealFiles = linux_::PosixFiles;
using RealFileSystem = linux_::PosixFileSystem;
#endif

// Our interfaces take UTF-8; std::filesystem is told so explicitly.
fs::path utf8Path(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

// Opens with std::ofstream in binary, truncating mode, so an existing file is replaced in full;
// the disposition cases use it to reset "old" to three bytes.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(utf8Path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A name mixing several scripts, used to check that UTF-8 names reach the disk unchanged; it
// starts with an uppercase letter, so in byte order it sorts ahead of lowercase names.
const std::string kScripts = "Grüße – 录音 ÆØÅ";

// A named factory for one Files implementation; each parameterised test builds a fresh service
// from it, and the name labels the test.
struct Service {
    std::string name;
    std::function<std::unique_ptr<Files>()> make;
};

// googletest uses this overload to print the parameter in messages, showing the name instead of
// raw object bytes.
void PrintTo(const Service& service, std::ostream* out) { *out << service.name; }

class FilesContract : public testing::TestWithParam<Service> {
protected:
    void SetUp() override { files = GetParam().make(); }
    // The vector is cut to the count actually read, so a short read at the end shows as a shorter
    // vector. A failed read is recorded without stopping the test.
    std::vector<std::uint8_t> read(FileHandle file, std::uint64_t offset, std::uint32_t count) {
        std::vector<std::uint8_t> bytes(count);
        std::uint32_t got = 0;
        EXPECT_TRUE(files->readFileAt(file, offset, bytes.data(), count, got));
        bytes.resize(got);
        return bytes;
    }
    TempDir dir;
    std::unique_ptr<Files> files;
};

TEST_P(FilesContract, writesAdvanceThePositionAndPositionedCallsLeaveItAlone) {
    const FileHandle file = files->createFile(dir.file("a.wav"), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::vector<std::uint8_t> ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::uint32_t written = 0;
    ASSERT_TRUE(files->writeFile(file, ten.data(), 10, written));
    EXPECT_EQ(written, 10u);
    // Moving by 0 from FILE_CURRENT reports the position without changing it: the ten bytes left
    // it at 10.
    EXPECT_EQ(files->setFilePointer(file, 0, FILE_CURRENT), 10);

    const std::uint8_t patch[2] = {0xAA, 0xBB};
    // The positioned write puts 0xAA, 0xBB at offsets 2 and 3 and, as the next check shows, leaves
    // the sequential position at 10.
    ASSERT_TRUE(files->writeFileAt(file, 2, patch, 2, written));
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(files->setFilePointer(file, 0, FILE_CURRENT), 10);
    EXPECT_EQ(read(file, 1, 3), (std::vector<std::uint8_t>{1, 0xAA, 0xBB}));
    EXPECT_EQ(read(file, 8, 10), (std::vector<std::uint8_t>{8, 9}));  // short at the end
    EXPECT_TRUE(read(file, 50, 4).empty());                            // past it: nothing, no failure
    EXPECT_EQ(files->setFilePointer(file, 0, FILE_CURRENT), 10);

    // A header written at the front does not move where the data goes on.
    ASSERT_TRUE(files->writeFile(file, patch, 2, written));
    // The sequential write went on at 10, not after the patch at 2, so the size grows from 10 to
    // 12.
    EXPECT_EQ(files->getFileSize(file), 12);
    // From the end of a 12-byte file, -4 lands at 8.
    EXPECT_EQ(files->setFilePointer(file, -4, FILE_END), 8);
    // A target before the start is refused with -1; the next seek sets the position anyway.
    EXPECT_EQ(files->setFilePointer(file, -1, FILE_BEGIN), -1);
    EXPECT_EQ(files->setFilePointer(file, 4, FILE_BEGIN), 4);
    // Cuts the file at the current position 4, keeping 0, 1, 0xAA, 0xBB.
    EXPECT_TRUE(files->setEndOfFile(file));
    EXPECT_EQ(files->getFileSize(file), 4);
    EXPECT_TRUE(files->closeHandle(file));
    EXPECT_EQ(test::readBytes(dir.file("a.wav")), (std::vector<std::uint8_t>{0, 1, 0xAA, 0xBB}));

    // A closed handle is no handle.
    EXPECT_FALSE(files->closeHandle(file));
    // After close, every call fails in its own way: false for writes and closes, -1 for the size,
    // and false rather than true for isDeleted.
    EXPECT_FALSE(files->writeFile(file, patch, 2, written));
    EXPECT_EQ(files->getFileSize(file), -1);
    EXPECT_FALSE(files->isDeleted(file));
}

TEST_P(FilesContract, dispositionsCreateReplaceOrRefuseAsTheyPromise) {
    fs::create_directories(utf8Path(dir.file("folder")));
    struct Case {
        const char* name;
        std::string path;
        std::uint32_t access;
        std::uint32_t disposition;
        bool opens;
        std::int64_t sizeAfter;  // of the file, once opened
    };
    const std::uint32_t rw = GENERIC_READ | GENERIC_WRITE;
    // sizeAfter is only read for cases that open; -1 marks those that must not.
    const std::vector<Case> cases{
        {"new where one exists", dir.file("old"), rw, CREATE_NEW, false, -1},
        {"new where none exists", dir.file("new"), rw, CREATE_NEW, true, 0},
        {"always empties", dir.file("old"), rw, CREATE_ALWAYS, true, 0},
        {"open always keeps", dir.file("old"), rw, OPEN_ALWAYS, true, 3},
        {"open always creates", dir.file("new"), GENERIC_WRITE, OPEN_ALWAYS, true, 0},
        {"existing", dir.file("old"), GENERIC_READ, OPEN_EXISTING, true, 3},
        {"existing, missing", dir.file("missing"), GENERIC_READ, OPEN_EXISTING, false, -1},
        {"truncate", dir.file("old"), rw, TRUNCATE_EXISTING, true, 0},
        {"truncate, missing", dir.file("missing"), rw, TRUNCATE_EXISTING, false, -1},
        {"a folder", dir.file("folder"), GENERIC_READ, OPEN_EXISTING, false, -1},
        {"a folder, created", dir.file("folder"), rw, OPEN_ALWAYS, false, -1},
        {"in a missing folder", dir.file("nowhere/x.wav"), rw, CREATE_NEW, false, -1},
        {"an empty path", "", rw, CREATE_ALWAYS, false, -1},
        {"no such disposition", dir.file("old"), rw, 9, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // std::filesystem::remove returns false without throwing when the file is absent, so each
        // case starts with no "new" file.
        fs::remove(utf8Path(dir.file("new")));
        // Rewritten each time because earlier cases truncate or replace "old".
        writeFile(dir.file("old"), {1, 2, 3});
        const FileHandle file = files->createFile(c.path, c.access, FILE_SHARE_READ, c.disposition);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
        if (file == INVALID_HANDLE_VALUE) continue;
        EXPECT_EQ(files->getFileSize(file), c.sizeAfter);
        EXPECT_TRUE(files->closeHandle(file));
    }
    // The failed OPEN_EXISTING and TRUNCATE_EXISTING attempts on "missing" must not have created
    // it.
    EXPECT_FALSE(fs::exists(utf8Path(dir.file("missing"))));
}

TEST_P(FilesContract, anOpenFileKnowsWhenItsNameIsGoneButNotWhenItMoved) {
    const std::string path = dir.file(kScripts + ".wav");
    const FileHandle file = files->createFile(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(fs::exists(utf8Path(path)));  // the name is the one asked for
    EXPECT_FALSE(files->isDeleted(file));
    const std::string moved = dir.file("moved " + kScripts + ".wav");
    // Renamed while open: the handle follows the file, so it must neither count as deleted nor
    // stop writing.
    fs::rename(utf8Path(path), utf8Path(moved));
    EXPECT_FALSE(files->isDeleted(file));
    std::uint32_t written = 0;
    const std::uint8_t byte = 7;
    EXPECT_TRUE(files->writeFile(file, &byte, 1, written));
    fs::remove(utf8Path(moved));
    // If removal leaves the name in place and the handle unmarked, the checks below cannot hold,
    // so the handle is closed before skipping.
    if (fs::exists(utf8Path(moved)) && !files->isDeleted(file)) {
        EXPECT_TRUE(files->closeHandle(file));
        GTEST_SKIP() << "this system keeps a deleted file under its name, not even pending deletion, until its "
                        "last handle closes (Wine 8 does; Windows marks it delete-pending or unlinks it at once)";
    }
    EXPECT_TRUE(files->isDeleted(file));
    // Still writable: what the recorder does next is its own decision.
    EXPECT_TRUE(files->writeFile(file, &byte, 1, written));
    EXPECT_TRUE(files->closeHandle(file));
    // Once the last handle closes, nothing remains under the moved name.
    EXPECT_FALSE(fs::exists(utf8Path(moved)));
}

#ifdef _WIN32
// Linux names are bytes; Windows names are UTF-16, reached from UTF-8 only.
TEST_P(FilesContract, namesThatAreNotUtf8OpenNothing) {
    if (GetParam().name == "SimFiles") GTEST_SKIP() << "the simulation takes the host's bytes as they come";
    // The second string is built with an explicit length of 10, so the embedded NUL stays in it; a
    // plain literal would end at the NUL.
    for (const std::string& name : {std::string("bad \xff name"), std::string("nul\0inside", 10)}) {
        const FileHandle file = files->createFile(dir.file(name), GENERIC_WRITE, 0, CREATE_ALWAYS);
        EXPECT_EQ(file, INVALID_HANDLE_VALUE);
    }
    // Neither attempt left anything behind in the folder.
    EXPECT_TRUE(fs::is_empty(utf8Path(dir.path())));
}
#endif

// The empty prefix and the name generator give test names ending in "Real" and "SimFiles"; the
// skip above compares against that exact name.
INSTANTIATE_TEST_SUITE_P(, FilesContract,
                         testing::Values(Service{"Real", [] { return std::make_unique<RealFiles>(); }},
                                         Service{"SimFiles", [] { return std::make_unique<sim::SimFiles>(); }}),
                         [](const auto& info) { return info.param.name; });

TEST(FileSystemContract, foldersListTheirRegularFilesByName) {
    TempDir dir;
    RealFileSystem system;
    for (const std::string& name : {std::string("b.wav"), kScripts + ".wav", std::string("a.wav")}) writeFile(dir.file(name), {1});
    // A folder with a .wav name checks that listing filters by kind, not by extension.
    fs::create_directories(utf8Path(dir.file("a folder.wav")));
    // Sorted by bytes: "G" before "a".
    EXPECT_EQ(system.filesInFolder(dir.path()), (std::vector<std::string>{kScripts + ".wav", "a.wav", "b.wav"}));
    // A trailing separator must not change the listing.
    EXPECT_EQ(system.filesInFolder(dir.path() + "/"), system.filesInFolder(dir.path()));
    // A missing folder and an empty path both give an empty list rather than an error.
    EXPECT_TRUE(system.filesInFolder(dir.file("missing")).empty());
    EXPECT_TRUE(system.filesInFolder("").empty());

    EXPECT_TRUE(system.isDirectory(dir.path()));
    EXPECT_TRUE(system.isDirectory(dir.file("a folder.wav")));
    EXPECT_FALSE(system.isDirectory(dir.file("a.wav")));
    EXPECT_FALSE(system.isDirectory(dir.file("missing")));
    EXPECT_FALSE(system.isDirectory(""));

    // The file was just written and the folder just made, so both times must lie within a minute
    // of now.
    const auto now = std::time(nullptr);
    for (const std::string& path : {dir.file(kScripts + ".wav"), dir.path()}) {
        const auto modified = system.modificationTime(path);
        ASSERT_TRUE(modified.has_value()) << path;
        EXPECT_LE(std::abs(static_cast<long long>(*modified - now)), 60) << path;
    }
    EXPECT_FALSE(system.modificationTime(dir.file("missing")).has_value());
    EXPECT_FALSE(system.modificationTime("").has_value());

    // Only a regular file is removed.
    EXPECT_FALSE(system.removeFile(dir.file("a folder.wav")));
    // The refused removal left the folder in place.
    EXPECT_TRUE(fs::exists(utf8Path(dir.file("a folder.wav"))));
    EXPECT_TRUE(system.removeFile(dir.file(kScripts + ".wav")));
    EXPECT_FALSE(fs::exists(utf8Path(dir.file(kScripts + ".wav"))));
    // A second removal of the same file fails because it is already gone.
    EXPECT_FALSE(system.removeFile(dir.file(kScripts + ".wav")));
}

TEST(FileSystemContract, freeSpaceAndTheProgramsOwnPlace) {
    TempDir dir;
    RealFileSystem system;
    // Free space is read for an existing folder; a missing nested path and an empty path give no
    // value.
    const auto free = system.freeBytes(dir.path());
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0u);
    EXPECT_FALSE(system.freeBytes(dir.file("missing/deeper")).has_value());
    EXPECT_FALSE(system.freeBytes("").has_value());

    const std::string exe = system.executablePath();
    // The executable path must name a regular file, and the program folder must be that file's
    // parent.
    EXPECT_TRUE(fs::is_regular_file(utf8Path(exe))) << exe;
    EXPECT_EQ(utf8Path(system.programFolder()), utf8Path(exe).parent_path());
}

}  // namespace
