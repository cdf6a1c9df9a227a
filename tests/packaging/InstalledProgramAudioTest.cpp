// The program the installer put in the user's folders records: the program
// test (tests/app/windows_program_check.sh) run on the installed
// sonivell.exe, and its recordings still there after a silent uninstall.
#include <filesystem>
#include <string>
#include <vector>

#include "packaging/InstallerFixture.h"

using namespace sonivell;
using namespace sonivell::test::installer;
using InstalledProgramTest = InstallerFixture;

namespace {

// Pairs each .wav in the folder with its bytes, so the recordings can be compared exactly after
// the uninstall. The error_code overload makes a missing folder give an empty list instead of
// throwing.
std::vector<std::pair<fs::path, std::string>> recordingsIn(const fs::path& folder) {
    std::vector<std::pair<fs::path, std::string>> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == L".wav") found.emplace_back(entry.path(), fileText(entry.path()));
    return found;
}

}  // namespace

TEST_F(InstalledProgramTest, recordsAndItsRecordingsOutliveTheUninstall) {
    SONIVELL_NEED_HOST_SOUND_SERVER();
    // Silent install through the fixture; SetUp has already removed any earlier install.
    const Finished installed = install();
    ASSERT_TRUE(installed.ended) << installed.output;
    ASSERT_EQ(installed.exitCode, 0u) << installed.output;
    const std::string program = test::hostPath((installFolder() / L"sonivell.exe").wstring());
    ASSERT_FALSE(program.empty());

    // The program test keeps its folder (SONIVELL_KEEP) and says where.
    const test::HostResult check = test::runOnHost(
        "SONIVELL_KEEP=1 bash '" SONIVELL_SOURCE_DIR "/tests/app/windows_program_check.sh' '" + program + "'", 300s);
    ASSERT_TRUE(check.finished) << check.output;
    // Exit status 77 turns into a skip unless a host sound server is required.
    if (check.status == 77 && !test::hostSoundServerRequired()) GTEST_SKIP() << check.output;
    const auto kept = check.output.rfind("kept: ");
    ASSERT_NE(kept, std::string::npos) << check.output;
    // The folder path starts 6 characters (the length of "kept: ") after the last marker and runs
    // to the next newline. With no newline, find gives npos and the substring runs to the end of
    // the output.
    const std::string keptFolder = check.output.substr(kept + 6, check.output.find('\n', kept) - kept - 6);
    const fs::path out = fs::path(test::windowsPath(keptFolder)) / L"out";
    // Declared before the status check, so the kept folder, the parent of out, is removed even
    // when an assertion below returns early.
    struct Cleanup {
        fs::path folder;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } cleanup{out.parent_path()};
    ASSERT_EQ(check.status, 0) << check.output;
    const auto recordings = recordingsIn(out);
    ASSERT_FALSE(recordings.empty()) << out;

    const Finished uninstalled = uninstall();
    ASSERT_TRUE(uninstalled.ended) << uninstalled.output;
    EXPECT_FALSE(fs::exists(installFolder()));
    // The installed folder is gone, yet every recording must still be there with the same bytes.
    EXPECT_EQ(recordingsIn(out), recordings);
}
