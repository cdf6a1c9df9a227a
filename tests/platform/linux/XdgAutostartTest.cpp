/*
 * Checks XdgAutostart, which keeps autostart entries as .desktop files in a machine-wide folder
 * and a user folder, against real folders on disk. Each test builds both folders under a fresh
 * temporary folder and drives enable, disable, isEnabled and programPath. It then inspects the
 * files directly: their names, their permission bits, and whether the program path survives the
 * trip into the entry and back. Where desktop-file-validate or gio is installed, the written entry
 * is also checked by the validator or actually launched; without them those checks are skipped.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/linux/XdgAutostart.h"
#include "support/DesktopTestSupport.h"
#include "support/ScopedEnv.h"
#include "support/Shell.h"

using sonivell::desktop_testing::folderListing;
using sonivell::desktop_testing::readFile;
using sonivell::desktop_testing::TempFolder;
using sonivell::desktop_testing::writeFile;
using sonivell::platform::linux_::XdgAutostart;
using Scope = sonivell::platform::Autostart::Scope;
using sonivell::test::CommandResult;
using sonivell::test::haveProgram;
using sonivell::test::runCaptured;
using sonivell::test::runCommand;
using sonivell::test::ScopedEnv;

namespace {

// True only when desktop-file-validate can be found, so tests add its verdict to their own checks
// without depending on it.
bool haveValidator() { return haveProgram("desktop-file-validate"); }

// desktop-file-validate's verdict: "" when it accepts the file.
std::string validate(const std::string& path) {
    // The path goes in single quotes for the shell, and 2>&1 folds the validator's complaints into
    // the captured output so a rejection shows them.
    const CommandResult result = runCaptured("desktop-file-validate '" + path + "' 2>&1");
    if (!result.started) return "could not run desktop-file-validate";
    if (result.status == 0) return "";
    // A rejection with no output still reports the exit status, so a refused file never yields the
    // empty string that means accepted.
    return result.output.empty() ? "exit status " + std::to_string(result.status) : result.output;
}

// Both folders live under a fresh temporary folder, but SetUp creates only the machine one, so the
// tests can watch enable create the user folder.
struct AutostartFolders : testing::Test {
    TempFolder temp;
    std::string machine = temp / "xdg/autostart";
    std::string user = temp / "config/autostart";
    // Members initialise in declaration order: temp must come first and the two paths before
    // autostart, which is built from them.
    XdgAutostart autostart{machine, user};
    void SetUp() override { std::filesystem::create_directories(machine); }
};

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
    // Every case reuses the name sonivell, so each enable rewrites the same entry. programPath
    // must return that case's path byte for byte, whether it holds quotes, shell characters,
    // non-ASCII text, a 300-character component, a tab or a newline.
    for (const std::string& program : cases) {
        SCOPED_TRACE(program);
        ASSERT_TRUE(autostart.enable(Scope::Machine, "sonivell", program));
        EXPECT_TRUE(autostart.isEnabled(Scope::Machine, "sonivell"));
        EXPECT_EQ(autostart.programPath(Scope::Machine, "sonivell"), program);
        if (validator) {
            // The validator sees this case's entry before the next case overwrites it.
            EXPECT_EQ(validate(machine + "/sonivell.desktop"), "");
        }
    }
}

// A second enable replaces the entry rather than adding one, and no helper file is left beside it;
// the entry ends up with mode 0644.
TEST_F(AutostartFolders, enablingTwiceLeavesOneEntryAndNoTemporaryFiles) {
    ASSERT_TRUE(autostart.enable(Scope::Machine, "sonivell", "/opt/sonivell/sonivell"));
    ASSERT_TRUE(autostart.enable(Scope::Machine, "sonivell", "/opt/sonivell/sonivell"));
    EXPECT_EQ(folderListing(machine), (std::vector<std::string>{"sonivell.desktop"}));
    struct stat st {};
    ASSERT_EQ(::stat((machine + "/sonivell.desktop").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(AutostartFolders, theUsersFolderIsMadeOnTheFirstEntryTheSystemsNever) {
    // Without the machine folder, enable fails and does not create it, while disable succeeds
    // because there is no entry to remove.
    std::filesystem::remove(machine);
    EXPECT_FALSE(autostart.enable(Scope::Machine, "sonivell", "/opt/sonivell/sonivell"));
    EXPECT_FALSE(std::filesystem::exists(machine));
    EXPECT_TRUE(autostart.disable(Scope::Machine, "sonivell"));  // nothing there to remove
    EXPECT_FALSE(autostart.isEnabled(Scope::Machine, "sonivell"));

    EXPECT_FALSE(autostart.isEnabled(Scope::User, "sonivell"));
    // The user folder, absent until now, is created by this first enable with mode 0700; after
    // disable the folder stays, empty.
    ASSERT_TRUE(autostart.enable(Scope::User, "sonivell", "/opt/sonivell/sonivell"));
    EXPECT_EQ(folderListing(user), (std::vector<std::string>{"sonivell.desktop"}));
    struct stat st {};
    ASSERT_EQ(::stat(user.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(autostart.isEnabled(Scope::User, "sonivell"));
    EXPECT_TRUE(autostart.disable(Scope::User, "sonivell"));
    EXPECT_FALSE(autostart.isEnabled(Scope::User, "sonivell"));
    EXPECT_TRUE(folderListing(user).empty());
}

TEST_F(AutostartFolders, anEntryThatCannotBeRemovedIsReportedStillThere) {
    // Folder rights do not stop root; a folder where the entry should be does.
    const bool root = ::geteuid() == 0;
    // Root ignores folder rights, so for root a directory named like the entry blocks removal
    // instead. Other users write a real entry and make the folder read-only.
    if (root) {
        std::filesystem::create_directories(machine + "/sonivell.desktop");
    } else {
        ASSERT_TRUE(autostart.enable(Scope::Machine, "sonivell", "/opt/sonivell/sonivell"));
        ::chmod(machine.c_str(), 0555);
        // A refused rewrite leaves the earlier entry and its program path as they were.
        EXPECT_FALSE(autostart.enable(Scope::Machine, "sonivell", "/opt/other/sonivell"));
        EXPECT_EQ(autostart.programPath(Scope::Machine, "sonivell"), "/opt/sonivell/sonivell");
    }
    // In both branches something named sonivell.desktop remains, so disable reports failure and
    // isEnabled still sees it.
    EXPECT_FALSE(autostart.disable(Scope::Machine, "sonivell"));
    EXPECT_TRUE(autostart.isEnabled(Scope::Machine, "sonivell"));
    EXPECT_TRUE(autostart.disable(Scope::Machine, "other"));  // none of that name is left
}

TEST_F(AutostartFolders, aPathAnEntryCannotCarryIsRefused) {
    // Invalid UTF-8, a control character, a percent sign and an empty path are each refused in
    // both scopes.
    for (const char* program : {"/opt/\xff\xfe/sonivell", "/opt/a\x01" "b/sonivell", "/opt/100% sure/sonivell", ""}) {
        SCOPED_TRACE(program);
        EXPECT_FALSE(autostart.enable(Scope::Machine, "sonivell", program));
        EXPECT_FALSE(autostart.enable(Scope::User, "sonivell", program));
    }
    // The explicit length of 8 keeps the embedded NUL inside the string; that path is refused too.
    EXPECT_FALSE(autostart.enable(Scope::Machine, "sonivell", std::string("/opt/a\0b", 8)));
    // Refusals write nothing: the machine folder stays empty and the user folder is never created.
    EXPECT_TRUE(folderListing(machine).empty());
    EXPECT_FALSE(std::filesystem::exists(user));
}

TEST_F(AutostartFolders, onlyNamesThatMakeOneFileInTheFolderAreUsed) {
    // The name ../escape would reach this file one level above the machine folder; it must come
    // through untouched.
    writeFile(temp / "xdg/escape.desktop", "[Desktop Entry]\n");
    for (const char* bad : {"", "../escape", "a/b", ".hidden"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(autostart.enable(Scope::Machine, bad, "/opt/x"));
        EXPECT_FALSE(autostart.isEnabled(Scope::Machine, bad));
        // Disabling an unusable name reports success, because nothing of that name can be there to
        // remove.
        EXPECT_TRUE(autostart.disable(Scope::Machine, bad));
    }
    EXPECT_TRUE(folderListing(machine).empty());
    EXPECT_EQ(readFile(temp / "xdg/escape.desktop"), "[Desktop Entry]\n");
}

TEST_F(AutostartFolders, theEntryStartsThatProgramAndNoOther) {
    if (!haveProgram("gio")) GTEST_SKIP() << "gio is not installed";
    // A decoy where an unquoted command line would stop at the first space.
    const std::string folder = temp / "Sonivell Tools $HOME `x` \\ \"q\" ü";
    std::filesystem::create_directories(folder);
    const std::string marker = temp / "ran";
    // Each script writes its own name into the marker file, so the marker tells which one ran.
    auto script = [&](const std::string& path, const std::string& name) {
        writeFile(path, "#!/bin/sh\nprintf " + name + " > '" + marker + "'\n");
        ::chmod(path.c_str(), 0755);
    };
    script(temp / "Sonivell", "decoy");
    script(folder + "/sonivell", "sonivell");
    ASSERT_TRUE(autostart.enable(Scope::Machine, "sonivell", folder + "/sonivell"));
    ASSERT_TRUE(runCommand("gio launch '" + machine + "/sonivell.desktop' >/dev/null 2>&1"));
    // gio launch can return before the script has run, so the marker is polled up to 100 times at
    // 50 ms each, five seconds in all.
    for (int i = 0; i < 100 && readFile(marker).empty(); ++i) ::usleep(50000);
    EXPECT_EQ(readFile(marker), "sonivell");
}

// ScopedEnv restores XDG_CONFIG_HOME at the end of each block. An absolute value becomes the
// configuration folder; a relative one is ignored in favour of HOME/.config.
TEST(XdgAutostartDefaults, theUsersFolderFollowsXdgConfigHome) {
    {
        const ScopedEnv absolute("XDG_CONFIG_HOME", "/tmp/some config");
        EXPECT_EQ(XdgAutostart::defaultUserDirectory(), "/tmp/some config/autostart");
    }
    {
        const ScopedEnv relative("XDG_CONFIG_HOME", "relative/ignored");
        EXPECT_EQ(XdgAutostart::defaultUserDirectory(), std::string(std::getenv("HOME")) + "/.config/autostart");
    }
    EXPECT_EQ(XdgAutostart().machineDirectory(), "/etc/xdg/autostart");
}

}  // namespace
