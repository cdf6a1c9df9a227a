// What the file services open: regular files only, never waiting on a FIFO
// or device, and no link where the caller forbids one. The real service and
// the simulated one keep the same promise.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "platform/linux/PosixFiles.h"
#include "platform/sim/SimFiles.h"
#include "support/EncoderTestSupport.h"

using namespace sonivell;
using namespace sonivell::platform;
using sonivell::test::TempDir;

namespace {

// Each case gets a fresh service instance, so nothing from an earlier open carries over, and both
// services face the same table.
TEST(FilesOpen, regularFilesOnlyWithoutWaitingAndNoLinkWhereForbidden) {
    TempDir dir;
    test::writeBytes(dir.file("file"), {1, 2, 3});
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(dir.file("file").c_str(), dir.file("link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("gone").c_str(), dir.file("dangling").c_str()), 0);
    // The link to the FIFO checks that following a link still applies the regular-file rule to its
    // target.
    ASSERT_EQ(::symlink(dir.file("fifo").c_str(), dir.file("link-to-fifo").c_str()), 0);

    struct Case {
        std::string path;
        std::uint32_t access;
        std::uint32_t disposition;
        bool opens;
    };
    const std::uint32_t readWrite = GENERIC_READ | GENERIC_WRITE;
    // Following a link to a regular file is allowed unless OPEN_NO_FOLLOW is set, and with that
    // flag even a read-only open of the link fails. /dev/null and /dev/zero are character devices
    // and are refused for any access. OPEN_ALWAYS on a FIFO or a dangling link must fail rather
    // than create or wait.
    const std::vector<Case> cases{
        {dir.file("file"), GENERIC_READ, OPEN_EXISTING, true},
        {dir.file("file"), readWrite, OPEN_EXISTING | OPEN_NO_FOLLOW, true},
        {dir.file("folder"), GENERIC_READ, OPEN_EXISTING, false},
        {dir.file("fifo"), GENERIC_READ, OPEN_EXISTING, false},
        {dir.file("fifo"), readWrite, OPEN_EXISTING, false},
        {dir.file("fifo"), GENERIC_WRITE, OPEN_ALWAYS, false},
        {dir.file("link-to-fifo"), GENERIC_READ, OPEN_EXISTING, false},
        {"/dev/null", readWrite, OPEN_EXISTING, false},
        {"/dev/zero", GENERIC_READ, OPEN_EXISTING, false},
        {dir.file("link"), readWrite, OPEN_EXISTING, true},
        {dir.file("link"), readWrite, OPEN_EXISTING | OPEN_NO_FOLLOW, false},
        {dir.file("link"), GENERIC_READ, OPEN_EXISTING | OPEN_NO_FOLLOW, false},
        {dir.file("dangling"), readWrite, OPEN_ALWAYS | OPEN_NO_FOLLOW, false},
    };
    const std::vector<std::pair<std::string, std::function<std::unique_ptr<Files>()>>> services{
        {"PosixFiles", [] { return std::make_unique<linux_::PosixFiles>(); }},
        {"SimFiles", [] { return std::make_unique<sim::SimFiles>(); }},
    };
    // An open that waits fails the test instead of hanging it.
    ::alarm(60);
    // A blocking open on the FIFO lets alarm(60) deliver SIGALRM, whose default action ends the
    // process.
    for (const auto& [service, make] : services) {
        for (const auto& c : cases) {
            SCOPED_TRACE(service + " " + c.path + " disposition " + std::to_string(c.disposition));
            const auto files = make();
            const FileHandle file = files->createFile(c.path, c.access, FILE_SHARE_READ, c.disposition);
            EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
            if (file != INVALID_HANDLE_VALUE) {
                EXPECT_TRUE(files->closeHandle(file));
            }
        }
    }
    ::alarm(0);
    EXPECT_FALSE(test::exists(dir.file("gone")));  // nothing created through the dangling link
    // The read-write opens of the file and of its link must not truncate or change the original
    // three bytes.
    EXPECT_EQ(test::readBytes(dir.file("file")), (std::vector<std::uint8_t>{1, 2, 3}));
}

}  // namespace
