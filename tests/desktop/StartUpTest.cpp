#include <gtest/gtest.h>

#include <unistd.h>

#include <stdexcept>

#include "support/DesktopTestSupport.h"
#include "desktop/RegStuff.h"
#include "desktop/mStartUp.h"
#include "platform/linux/XdgAutostartRegistry.h"
#include "platform/sim/SimRegistry.h"
#include "support/ScopedEnv.h"
#include "support/Shell.h"

using namespace sonivell;
using namespace sonivell::platform;
using sonivell::desktop_testing::folderListing;
using sonivell::desktop_testing::ProgramAt;
using sonivell::desktop_testing::readFile;
using sonivell::desktop_testing::TempFolder;
using sonivell::desktop_testing::writeFile;
using sonivell::platform::linux_::XdgAutostartRegistry;
using sonivell::platform::sim::SimRegistry;
using sonivell::test::CommandResult;
using sonivell::test::haveProgram;
using sonivell::test::runCaptured;
using sonivell::test::runCommand;
using sonivell::test::ScopedEnv;

namespace {

// --- The logon entry over the simulated registry ----------------------------

struct SimStartUp : testing::Test {
    SimRegistry registry;
    ProgramAt program{"/opt/Sonivell Tools/sonivell"};

    std::optional<std::string> entry(HKey hive) const {
        const auto value = registry.value(hive, kRunKeyPath, "sonivell");
        if (!value) return std::nullopt;
        EXPECT_EQ(value->type, REG_SZ);
        return value->text();
    }
};

TEST_F(SimStartUp, theMachineWideEntryNamesTheProgramItself) {
    EXPECT_TRUE(mStartUp::AddStartUp(registry, program));
    EXPECT_EQ(entry(HKEY_LOCAL_MACHINE), "/opt/Sonivell Tools/sonivell");  // no NUL counted or written
    EXPECT_EQ(entry(HKEY_CURRENT_USER), std::nullopt);

    const auto& calls = registry.calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].op, SimRegistry::Op::Open);
    EXPECT_EQ(calls[0].key, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(calls[0].name, "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUN\\");
    EXPECT_EQ(calls[0].flags, 0x3Fu);
    EXPECT_EQ(calls[1].op, SimRegistry::Op::Set);
    EXPECT_EQ(calls[1].name, "sonivell");
    EXPECT_EQ(calls[1].data.size(), std::string("/opt/Sonivell Tools/sonivell").size());
    EXPECT_EQ(calls[2].op, SimRegistry::Op::Close);
    EXPECT_EQ(registry.openKeyCount(), 0u);
}

TEST_F(SimStartUp, aProgramAtTheRootGetsOneSeparator) {
    ProgramAt atRoot{"/sonivell"};
    EXPECT_TRUE(mStartUp::AddStartUp(registry, atRoot));
    EXPECT_EQ(entry(HKEY_LOCAL_MACHINE), "/sonivell");
}

TEST_F(SimStartUp, addingTwiceLeavesOneEntry) {
    EXPECT_TRUE(mStartUp::AddStartUp(registry, program));
    EXPECT_TRUE(mStartUp::AddStartUp(registry, program));
    EXPECT_EQ(registry.valueCount(HKEY_LOCAL_MACHINE, kRunKeyPath), 1u);
}

TEST_F(SimStartUp, removingWhenThereIsNoEntryChangesNothing) {
    EXPECT_TRUE(mStartUp::RemoveStartUp(registry, program));
    for (const auto& call : registry.calls()) EXPECT_NE(call.op, SimRegistry::Op::Set);
    EXPECT_EQ(registry.valueCount(HKEY_LOCAL_MACHINE, kRunKeyPath), 0u);
    EXPECT_EQ(registry.valueCount(HKEY_CURRENT_USER, kRunKeyPath), 0u);
}

TEST_F(SimStartUp, withoutRightsOnTheMachineTheUsersEntryIsWritten) {
    registry.denyWrite(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(mStartUp::AddStartUp(registry, program));
    EXPECT_EQ(entry(HKEY_LOCAL_MACHINE), std::nullopt);
    EXPECT_EQ(entry(HKEY_CURRENT_USER), "/opt/Sonivell Tools/sonivell");
    EXPECT_EQ(registry.openKeyCount(), 0u);
}

TEST_F(SimStartUp, aMissingMachineRunKeyIsNotCreatedTheUsersEntryIsWritten) {
    registry.removeKey(HKEY_LOCAL_MACHINE, kRunKeyPath);
    EXPECT_TRUE(mStartUp::AddStartUp(registry, program));
    EXPECT_EQ(registry.valueCount(HKEY_LOCAL_MACHINE, kRunKeyPath), 0u);
    EXPECT_EQ(entry(HKEY_CURRENT_USER), "/opt/Sonivell Tools/sonivell");
}

TEST_F(SimStartUp, whenNoEntryCanBeWrittenNoSuccessIsReported) {
    registry.denyWrite(HKEY_LOCAL_MACHINE);
    registry.failSets(HKEY_CURRENT_USER, ERROR_DISK_FULL);
    EXPECT_FALSE(mStartUp::AddStartUp(registry, program));
    EXPECT_EQ(entry(HKEY_LOCAL_MACHINE), std::nullopt);
    EXPECT_EQ(entry(HKEY_CURRENT_USER), std::nullopt);
}

TEST_F(SimStartUp, aMachineWideEntryReplacesAUsersEntryThatWouldShadowIt) {
    registry.denyWrite(HKEY_LOCAL_MACHINE);
    ProgramAt old{"/home/me/old/sonivell"};
    ASSERT_TRUE(mStartUp::AddStartUp(registry, old));
    registry.denyWrite(HKEY_LOCAL_MACHINE, false);
    EXPECT_TRUE(mStartUp::AddStartUp(registry, program));
    EXPECT_EQ(entry(HKEY_LOCAL_MACHINE), "/opt/Sonivell Tools/sonivell");
    EXPECT_EQ(entry(HKEY_CURRENT_USER), std::nullopt);
}

TEST_F(SimStartUp, removalRemovesBothEntries) {
    registry.denyWrite(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(mStartUp::AddStartUp(registry, program));
    registry.denyWrite(HKEY_LOCAL_MACHINE, false);
    RegStuff::WriteKeyValue(registry, HKEY_LOCAL_MACHINE, kRunKeyPath, "sonivell", "/opt/x/sonivell", REG_SZ);
    EXPECT_TRUE(mStartUp::RemoveStartUp(registry, program));
    EXPECT_EQ(entry(HKEY_LOCAL_MACHINE), std::nullopt);
    EXPECT_EQ(entry(HKEY_CURRENT_USER), std::nullopt);
}

TEST_F(SimStartUp, anEntryThatCannotBeRemovedIsNotReportedRemoved) {
    ASSERT_TRUE(mStartUp::AddStartUp(registry, program));
    registry.denyWrite(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(mStartUp::RemoveStartUp(registry, program));
    EXPECT_EQ(entry(HKEY_LOCAL_MACHINE), "/opt/Sonivell Tools/sonivell");
}

TEST_F(SimStartUp, aProgramThatCannotFindItselfTouchesNothing) {
    ProgramAt nowhere{""};
    EXPECT_FALSE(mStartUp::AddStartUp(registry, nowhere));
    EXPECT_FALSE(mStartUp::RemoveStartUp(registry, nowhere));
    EXPECT_TRUE(registry.calls().empty());
}

TEST(RegStuffSetKeyValue, writesTextAndNumbersAsTheirTypeSays) {
    struct Case {
        UInt type;
        RegStuff::RegValue value;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {REG_SZ, std::string("C:x"), {'C', ':', 'x'}},
        {REG_SZ, std::int32_t{42}, {'4', '2'}},
        {REG_SZ, std::string(), {}},
        {REG_DWORD, std::int32_t{-2}, {0xFE, 0xFF, 0xFF, 0xFF}},
        {REG_DWORD, std::string("17"), {0x11, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SimRegistry registry;
        HKey key = 0;
        ASSERT_EQ(registry.regOpenKeyEx(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
        EXPECT_EQ(RegStuff::SetKeyValue(registry, key, "v", c.type, c.value), ERROR_SUCCESS);
        const auto stored = registry.value(HKEY_CURRENT_USER, kRunKeyPath, "v");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->type, c.type);
        EXPECT_EQ(stored->data, c.bytes);
    }
}

TEST(RegStuffSetKeyValue, otherTypesWriteNothingAndBadNumbersThrow) {
    SimRegistry registry;
    HKey key = 0;
    ASSERT_EQ(registry.regOpenKeyEx(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    registry.clearCalls();
    EXPECT_EQ(RegStuff::SetKeyValue(registry, key, "v", 3, std::string("x")), ERROR_SUCCESS);
    EXPECT_TRUE(registry.calls().empty());
    EXPECT_THROW(RegStuff::SetKeyValue(registry, key, "v", REG_DWORD, std::string("twelve")), std::invalid_argument);
    EXPECT_THROW(RegStuff::SetKeyValue(registry, key, "v", REG_DWORD, std::string("4294967296")), std::overflow_error);
    EXPECT_TRUE(registry.calls().empty());
    // Into a key that could not be opened: the status says so.
    EXPECT_EQ(RegStuff::SetKeyValue(registry, 0, "v", REG_SZ, std::string("x")), ERROR_INVALID_HANDLE);
}

// --- The logon entry as freedesktop autostart entries ------------------------

bool haveValidator() { return haveProgram("desktop-file-validate"); }

// desktop-file-validate's verdict: "" when it accepts the file.
std::string validate(const std::string& path) {
    const CommandResult result = runCaptured("desktop-file-validate '" + path + "' 2>&1");
    if (!result.started) return "could not run desktop-file-validate";
    if (result.status == 0) return "";
    return result.output.empty() ? "exit status " + std::to_string(result.status) : result.output;
}

struct AutostartFolders : testing::Test {
    TempFolder temp;
    std::string machine = temp / "xdg/autostart";
    std::string user = temp / "config/autostart";
    void SetUp() override { std::filesystem::create_directories(machine); }
    XdgAutostartRegistry registry() const { return XdgAutostartRegistry(machine, user); }
};

TEST_F(AutostartFolders, theEntryForAFolderWithSpacesIsQuotedAndValid) {
    auto registry = this->registry();
    ProgramAt program{"/opt/Sonivell Tools/sonivell"};
    ASSERT_TRUE(mStartUp::AddStartUp(registry, program));
    const std::string path = machine + "/sonivell.desktop";
    EXPECT_EQ(readFile(path),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=sonivell\n"
              "Exec=\"/opt/Sonivell Tools/sonivell\"\n"
              "Terminal=false\n");
    EXPECT_EQ(folderListing(machine), (std::vector<std::string>{"sonivell.desktop"}));
    EXPECT_FALSE(std::filesystem::exists(user));
    if (!haveValidator()) GTEST_SKIP() << "desktop-file-validate is not installed";
    EXPECT_EQ(validate(path), "");
}

TEST_F(AutostartFolders, everyProgramPathComesBackExactlyFromAValidEntry) {
    const std::string cases[] = {
        "/opt/Sonivell Tools/sonivell",
        "/opt/a\"quote/sonivell",
        "/opt/$HOME `x` \\back/sonivell",
        "/opt/sure; rm -rf ~ & echo/sonivell",
        "/opt/Über Aufnahmen ∂ 録音/sonivell",
        "/" + std::string(300, 'd') + "/sonivell",
        "/opt/ leading space/sonivell",
        "/opt/tab\there/sonivell",
        "/opt/new\nline/sonivell",
    };
    const bool validator = haveValidator();
    for (const std::string& program : cases) {
        SCOPED_TRACE(program);
        auto registry = this->registry();
        ProgramAt at{program};
        ASSERT_TRUE(mStartUp::AddStartUp(registry, at));
        HKey key = 0;
        ASSERT_EQ(registry.regOpenKeyEx(HKEY_LOCAL_MACHINE, kRunKeyPath, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
        UInt type = 0;
        std::vector<std::uint8_t> data;
        ASSERT_EQ(registry.regQueryValueEx(key, "sonivell", &type, &data), ERROR_SUCCESS);
        registry.regCloseKey(key);
        EXPECT_EQ(std::string(data.begin(), data.end()), program);
        if (validator) {
            EXPECT_EQ(validate(machine + "/sonivell.desktop"), "");
        }
    }
}

TEST_F(AutostartFolders, addingTwiceLeavesOneEntryAndNoTemporaryFiles) {
    auto registry = this->registry();
    ProgramAt program{"/opt/sonivell/sonivell"};
    ASSERT_TRUE(mStartUp::AddStartUp(registry, program));
    ASSERT_TRUE(mStartUp::AddStartUp(registry, program));
    EXPECT_EQ(folderListing(machine), (std::vector<std::string>{"sonivell.desktop"}));
    struct stat st {};
    ASSERT_EQ(::stat((machine + "/sonivell.desktop").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(AutostartFolders, removingWhenThereIsNoEntryChangesNothing) {
    writeFile(machine + "/other.desktop", "[Desktop Entry]\n");
    auto registry = this->registry();
    ProgramAt program{"/opt/sonivell/sonivell"};
    EXPECT_TRUE(mStartUp::RemoveStartUp(registry, program));
    EXPECT_EQ(folderListing(machine), (std::vector<std::string>{"other.desktop"}));
    EXPECT_FALSE(std::filesystem::exists(user));
}

TEST_F(AutostartFolders, withoutTheSystemFolderTheUsersEntryIsWrittenAndRemovalRemovesBoth) {
    std::filesystem::remove(machine);
    auto registry = this->registry();
    ProgramAt program{"/opt/sonivell/sonivell"};
    ASSERT_TRUE(mStartUp::AddStartUp(registry, program));
    EXPECT_FALSE(std::filesystem::exists(machine));  // never created
    EXPECT_EQ(folderListing(user), (std::vector<std::string>{"sonivell.desktop"}));
    if (haveValidator()) {
        EXPECT_EQ(validate(user + "/sonivell.desktop"), "");
    }

    std::filesystem::create_directories(machine);
    writeFile(machine + "/sonivell.desktop", "[Desktop Entry]\nType=Application\nName=s\nExec=/x\n");
    EXPECT_TRUE(mStartUp::RemoveStartUp(registry, program));
    EXPECT_TRUE(folderListing(machine).empty());
    EXPECT_TRUE(folderListing(user).empty());
}

TEST_F(AutostartFolders, aSystemFolderThatCannotBeWrittenFallsBackToTheUser) {
    // Folder rights do not stop root; a file where the folder should be does.
    const bool root = ::geteuid() == 0;
    if (root) {
        std::filesystem::remove(machine);
        writeFile(machine, "not a folder");
    } else {
        ::chmod(machine.c_str(), 0555);
    }
    auto registry = this->registry();
    ProgramAt program{"/opt/sonivell/sonivell"};
    EXPECT_TRUE(mStartUp::AddStartUp(registry, program));
    if (root) {
        EXPECT_EQ(readFile(machine), "not a folder");
    } else {
        EXPECT_TRUE(folderListing(machine).empty());
    }
    EXPECT_EQ(folderListing(user), (std::vector<std::string>{"sonivell.desktop"}));
}

TEST_F(AutostartFolders, whenNeitherFolderCanTakeAnEntryNothingIsReportedDone) {
    // Files where the folders should be: even root cannot write into them.
    std::filesystem::remove(machine);
    writeFile(machine, "not a folder");
    std::filesystem::create_directories(temp / "config");
    writeFile(temp / "config/autostart", "not a folder either");
    auto registry = this->registry();
    ProgramAt program{"/opt/sonivell/sonivell"};
    EXPECT_FALSE(mStartUp::AddStartUp(registry, program));
    EXPECT_TRUE(mStartUp::RemoveStartUp(registry, program));  // and no entry exists
    EXPECT_EQ(readFile(machine), "not a folder");
}

TEST_F(AutostartFolders, aPathAnEntryCannotCarryIsRefused) {
    auto registry = this->registry();
    ProgramAt notUtf8{"/opt/\xff\xfe/sonivell"};
    EXPECT_FALSE(mStartUp::AddStartUp(registry, notUtf8));
    ProgramAt control{"/opt/a\x01b/sonivell"};
    EXPECT_FALSE(mStartUp::AddStartUp(registry, control));
    ProgramAt percent{"/opt/100% sure/sonivell"};
    EXPECT_FALSE(mStartUp::AddStartUp(registry, percent));
    EXPECT_TRUE(folderListing(machine).empty());
    EXPECT_FALSE(std::filesystem::exists(user));
}

TEST_F(AutostartFolders, onlyTheRunKeysExistAndOnlyTextValues) {
    auto registry = this->registry();
    HKey key = 0;
    EXPECT_EQ(registry.regOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other", 0, 0x3F, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registry.regOpenKeyEx(0x80000000, kRunKeyPath, 0, 0x3F, &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(registry.regOpenKeyEx(HKEY_LOCAL_MACHINE, "software\\microsoft\\windows\\currentversion\\run", 0,
                                    0x3F, &key),
              ERROR_SUCCESS);
    const std::uint8_t four[4] = {1, 0, 0, 0};
    EXPECT_EQ(registry.regSetValueEx(key, "n", 0, REG_DWORD, four, 4), ERROR_INVALID_PARAMETER);
    const std::string data = "/opt/x";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    for (const char* bad : {"", "../escape", "a/b", ".hidden"})
        EXPECT_EQ(registry.regSetValueEx(key, bad, 0, REG_SZ, bytes, 6), ERROR_INVALID_PARAMETER) << bad;
    EXPECT_EQ(registry.regDeleteValue(key, "missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registry.regCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(registry.regCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(registry.regSetValueEx(0, "n", 0, REG_SZ, bytes, 6), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(folderListing(machine).empty());
}

TEST_F(AutostartFolders, theEntryStartsThatProgramAndNoOther) {
    if (!haveProgram("gio")) GTEST_SKIP() << "gio is not installed";
    // A decoy where an unquoted command line would stop at the first space.
    const std::string folder = temp / "Sonivell Tools $HOME `x` \\ \"q\" ü";
    std::filesystem::create_directories(folder);
    const std::string marker = temp / "ran";
    auto script = [&](const std::string& path, const std::string& name) {
        writeFile(path, "#!/bin/sh\nprintf " + name + " > '" + marker + "'\n");
        ::chmod(path.c_str(), 0755);
    };
    script(temp / "Sonivell", "decoy");
    script(folder + "/sonivell", "sonivell");
    auto registry = this->registry();
    ProgramAt program{folder + "/sonivell"};
    ASSERT_TRUE(mStartUp::AddStartUp(registry, program));
    ASSERT_TRUE(runCommand("gio launch '" + machine + "/sonivell.desktop' >/dev/null 2>&1"));
    for (int i = 0; i < 100 && readFile(marker).empty(); ++i) ::usleep(50000);
    EXPECT_EQ(readFile(marker), "sonivell");
}

TEST(XdgAutostartRegistryDefaults, theUsersFolderFollowsXdgConfigHome) {
    {
        const ScopedEnv absolute("XDG_CONFIG_HOME", "/tmp/some config");
        EXPECT_EQ(XdgAutostartRegistry::defaultUserDirectory(), "/tmp/some config/autostart");
    }
    {
        const ScopedEnv relative("XDG_CONFIG_HOME", "relative/ignored");
        EXPECT_EQ(XdgAutostartRegistry::defaultUserDirectory(), std::string(std::getenv("HOME")) + "/.config/autostart");
    }
    EXPECT_EQ(XdgAutostartRegistry().machineDirectory(), "/etc/xdg/autostart");
}

}  // namespace
