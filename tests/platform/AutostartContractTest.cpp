// Start at logon as the program's logon switch relies on it, in the user's
// scope of each system: XDG autostart entries on Linux, HKCU's Run value on
// Windows. The same bodies run over both.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/TempFolder.h"
#ifdef _WIN32
#include "platform/win32/RunKeyAutostart.h"
#include "platform/win32/WideText.h"

#include <windows.h>
#else
#include <filesystem>

#include "platform/linux/XdgAutostart.h"
#endif

using namespace sonivell::platform;
using Scope = Autostart::Scope;

namespace {

#ifdef _WIN32
// A key of the test's own, removed afterwards.
struct Platform {
    // The key lies under HKCU at a path ending in the name of a temporary folder made for this
    // purpose, so each fixture gets its own key and never touches the real Run value.
    std::string root = "Software\\Tarnwheel\\SonivellTest\\" + sonivell::test::MakeTempFolder("a").filename().string();
    win32::RunKeyAutostart autostart{root};
    // A path with spaces and non-ASCII letters, so the entry has to hold it unchanged through
    // enable and programPath.
    std::string program = "C:\\Program Files\\Sonivell Grüße\\sonivell.exe";
    std::string otherProgram = "D:\\Tools\\sonivell.exe";
    // Deleting the whole tree also takes any entry a failed test left behind.
    ~Platform() { RegDeleteTreeW(HKEY_CURRENT_USER, win32::toWide(root)->c_str()); }
};
#else
struct Platform {
    std::filesystem::path folder = sonivell::test::MakeTempFolder("sonivell-autostart-");
    // Both folders are inside the temporary folder, so the test never reads or writes the user's
    // own autostart entries.
    linux_::XdgAutostart autostart{(folder / "xdg").string(), (folder / "config/autostart").string()};
    std::string program = "/opt/Sonivell Grüße/sonivell";
    std::string otherProgram = "/usr/bin/sonivell";
    ~Platform() { std::filesystem::remove_all(folder); }
};
#endif

// The same test bodies compile on both systems: decltype gives RunKeyAutostart on Windows and
// XdgAutostart elsewhere, and the reference spares each body the platform prefix.
struct AutostartContract : testing::Test {
    Platform platform;
    decltype(platform.autostart)& autostart = platform.autostart;
};

TEST_F(AutostartContract, theUsersEntryStartsTheProgramAndGoesAwayAgain) {
    EXPECT_FALSE(autostart.isEnabled(Scope::User, "sonivell"));
    // Disabling an entry that does not exist counts as success, since afterwards nothing of it is
    // left.
    EXPECT_TRUE(autostart.disable(Scope::User, "sonivell"));  // none there: nothing left
    ASSERT_TRUE(autostart.enable(Scope::User, "sonivell", platform.program));
    EXPECT_TRUE(autostart.isEnabled(Scope::User, "sonivell"));
    EXPECT_EQ(autostart.programPath(Scope::User, "sonivell"), platform.program);
    // A second enable under the same name changes the path rather than adding another entry.
    ASSERT_TRUE(autostart.enable(Scope::User, "sonivell", platform.otherProgram));  // replaces
    EXPECT_EQ(autostart.programPath(Scope::User, "sonivell"), platform.otherProgram);
    EXPECT_FALSE(autostart.isEnabled(Scope::User, "other"));
    EXPECT_TRUE(autostart.disable(Scope::User, "sonivell"));
    EXPECT_FALSE(autostart.isEnabled(Scope::User, "sonivell"));
    EXPECT_FALSE(autostart.programPath(Scope::User, "sonivell").has_value());
}

// A mask makes isEnabled false although an entry was written; the next enable outweighs it, and a
// disable after a mask still reports success.
TEST_F(AutostartContract, aMaskIsNoEntryAndTheUsersNextChoiceTakesItAway) {
    ASSERT_TRUE(autostart.enable(Scope::User, "sonivell", platform.program));
    ASSERT_TRUE(autostart.mask("sonivell"));
    EXPECT_FALSE(autostart.isEnabled(Scope::User, "sonivell"));
    ASSERT_TRUE(autostart.enable(Scope::User, "sonivell", platform.program));
    EXPECT_TRUE(autostart.isEnabled(Scope::User, "sonivell"));
    ASSERT_TRUE(autostart.mask("sonivell"));
    EXPECT_TRUE(autostart.disable(Scope::User, "sonivell"));
    EXPECT_FALSE(autostart.isEnabled(Scope::User, "sonivell"));
}

TEST_F(AutostartContract, namesThatAreNotOneNameAreRefusedAndChangeNothing) {
    // The empty name, a name starting with a dot and a name with a slash are each refused, and
    // none of them becomes enabled.
    for (const std::string& name : {std::string(), std::string(".sonivell"), std::string("a/b")}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(autostart.enable(Scope::User, name, platform.program));
        EXPECT_FALSE(autostart.isEnabled(Scope::User, name));
    }
    // An empty program path is refused as well, and leaves no entry.
    EXPECT_FALSE(autostart.enable(Scope::User, "sonivell", ""));
    EXPECT_FALSE(autostart.isEnabled(Scope::User, "sonivell"));
}

}  // namespace
