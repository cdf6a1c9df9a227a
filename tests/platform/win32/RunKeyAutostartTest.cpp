// Start at logon through the Run keys: the user's value, quoted; the
// machine's entry read, removed where allowed, masked for the user.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/win32/RunKeyAutostart.h"
#include "platform/win32/WideText.h"
#include "support/TempFolder.h"

#include <windows.h>

using namespace sonivell::platform;
using win32::RunKeyAutostart;
using Scope = Autostart::Scope;

namespace {

// Reads a string value straight from the registry; a missing key or value, a value of another type
// or one longer than the 1024-character buffer gives nullopt.
std::optional<std::wstring> rawValue(HKEY root, const std::string& key, const std::string& name) {
    wchar_t data[1024];
    DWORD size = sizeof data;
    if (RegGetValueW(root, win32::toWide(key)->c_str(), win32::toWide(name)->c_str(), RRF_RT_REG_SZ, nullptr, data,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    // RegGetValueW null-terminates string data, so the wstring ends where the value does.
    return std::wstring(data);
}

// A key of the test's own under both hives, removed afterwards.
struct RunKeys : testing::Test {
    // A temp folder's unique name gives each test a key of its own, and RunKeyAutostart then works
    // on root plus "\\Run" in each hive instead of the system's Run key.
    std::string root = "Software\\Tarnwheel\\SonivellTest\\" + sonivell::test::MakeTempFolder("k").filename().string();
    RunKeyAutostart autostart{root};
    // Deletes the whole tree under both hives, so a failed test leaves no entries behind for the
    // next one.
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, win32::toWide(root)->c_str());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, win32::toWide(root)->c_str());
    }
    // Writes the machine's entry directly, because RunKeyAutostart refuses to enable Machine
    // scope.
    void putMachineEntry(const std::string& name, const std::wstring& command) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, win32::toWide(root + "\\Run")->c_str(), 0, nullptr, 0,
                                  KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // REG_SZ lengths are in bytes and include the terminating null: a 20-character command
        // takes 42 bytes.
        RegSetValueExW(key, win32::toWide(name)->c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
};

TEST_F(RunKeys, theUsersValueHoldsTheQuotedPathAndGoesAwayAgain) {
    const std::string program = "C:\\Program Files\\Sonivell Grüße\\sonivell.exe";
    EXPECT_FALSE(autostart.isEnabled(Scope::User, "Sonivell"));
    ASSERT_TRUE(autostart.enable(Scope::User, "Sonivell", program));
    EXPECT_TRUE(autostart.isEnabled(Scope::User, "Sonivell"));
    // The stored value is the path wrapped in double quotes and converted to UTF-16, so its spaces
    // and non-ASCII letters survive.
    EXPECT_EQ(rawValue(HKEY_CURRENT_USER, root + "\\Run", "Sonivell"), L"\"" + *win32::toWide(program) + L"\"");
    // programPath strips the quotes again and gives the path back in UTF-8.
    EXPECT_EQ(autostart.programPath(Scope::User, "Sonivell"), program);
    // Replacing, then removing; removing what is not there is fine.
    ASSERT_TRUE(autostart.enable(Scope::User, "Sonivell", "D:\\sonivell.exe"));
    EXPECT_EQ(autostart.programPath(Scope::User, "Sonivell"), "D:\\sonivell.exe");
    EXPECT_TRUE(autostart.disable(Scope::User, "Sonivell"));
    EXPECT_FALSE(autostart.isEnabled(Scope::User, "Sonivell"));
    // Disabling a value that is not there still succeeds.
    EXPECT_TRUE(autostart.disable(Scope::User, "Sonivell"));
}

TEST_F(RunKeys, theProgramNeverWritesTheMachinesKeyButReadsAndRemovesIt) {
    // Enable never writes Machine scope: it returns false and no value appears.
    EXPECT_FALSE(autostart.enable(Scope::Machine, "Sonivell", "C:\\sonivell.exe"));
    EXPECT_FALSE(rawValue(HKEY_LOCAL_MACHINE, root + "\\Run", "Sonivell").has_value());
    EXPECT_FALSE(autostart.isEnabled(Scope::Machine, "Sonivell"));

    putMachineEntry("Sonivell", L"\"C:\\Program Files\\Sonivell\\sonivell.exe\"");
    EXPECT_TRUE(autostart.isEnabled(Scope::Machine, "Sonivell"));
    EXPECT_FALSE(autostart.isEnabled(Scope::User, "Sonivell"));
    // The quotes of the stored command are stripped here as well.
    EXPECT_EQ(autostart.programPath(Scope::Machine, "Sonivell"), "C:\\Program Files\\Sonivell\\sonivell.exe");
    // Wine runs as an administrator, so the removal is allowed here.
    EXPECT_TRUE(autostart.disable(Scope::Machine, "Sonivell"));
    EXPECT_FALSE(autostart.isEnabled(Scope::Machine, "Sonivell"));
}

TEST_F(RunKeys, aMaskHidesTheMachinesEntryFromTheUserUntilTheUserChoosesAgain) {
    putMachineEntry("Sonivell", L"\"C:\\sonivell.exe\"");
    ASSERT_TRUE(autostart.enable(Scope::User, "Sonivell", "C:\\sonivell.exe"));
    // After masking, the user scope reports no entry even though one was enabled, while the
    // machine's entry stays.
    ASSERT_TRUE(autostart.mask("Sonivell"));
    EXPECT_TRUE(autostart.isMasked("Sonivell"));
    EXPECT_FALSE(autostart.isEnabled(Scope::User, "Sonivell"));  // a mask is no entry
    EXPECT_TRUE(autostart.isEnabled(Scope::Machine, "Sonivell"));
    // Enabling for the user again clears the mask.
    ASSERT_TRUE(autostart.enable(Scope::User, "Sonivell", "C:\\sonivell.exe"));
    EXPECT_FALSE(autostart.isMasked("Sonivell"));
    ASSERT_TRUE(autostart.mask("Sonivell"));
    // Disabling the user scope clears a mask as well.
    EXPECT_TRUE(autostart.disable(Scope::User, "Sonivell"));
    EXPECT_FALSE(autostart.isMasked("Sonivell"));
}

TEST_F(RunKeys, namesAndPathsAnEntryCannotCarryAreRefusedAndChangeNothing) {
    struct Case {
        const char* why;
        std::string name;
        std::string path;
    };
    // Enable refuses names that are empty, start with a dot, or hold a slash or backslash, and
    // paths that are empty, hold a quote or a line break, or are not valid UTF-8.
    const Case cases[] = {
        {"empty name", "", "C:\\sonivell.exe"},
        {"hidden name", ".Sonivell", "C:\\sonivell.exe"},
        {"a key path", "Tarnwheel\\Sonivell", "C:\\sonivell.exe"},
        {"a slash", "a/b", "C:\\sonivell.exe"},
        {"empty path", "Sonivell", ""},
        {"a quote in the path", "Sonivell", "C:\\a\" & evil.exe \""},
        {"a line break", "Sonivell", "C:\\a\nb.exe"},
        {"not UTF-8", "Sonivell", "C:\\\xff.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(autostart.enable(Scope::User, c.name, c.path));
        // A refused enable writes nothing under that name.
        EXPECT_FALSE(autostart.isEnabled(Scope::User, c.name));
    }
    // None of the refused cases left a value under the ordinary name.
    EXPECT_FALSE(autostart.isEnabled(Scope::User, "Sonivell"));
}

TEST(RunKeyAutostart, writesTheUsersOwnRunKey) {
    // The default constructor works on the current user's real Run key, not on a test key.
    RunKeyAutostart autostart;
    // The temp folder's unique name keeps this entry apart from real entries and from other runs.
    const std::string name = "SonivellTest " + sonivell::test::MakeTempFolder("r").filename().string();
    ASSERT_TRUE(autostart.enable(Scope::User, name, "C:\\Sonivell\\sonivell.exe"));
    EXPECT_EQ(rawValue(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", name),
              L"\"C:\\Sonivell\\sonivell.exe\"");
    EXPECT_TRUE(autostart.disable(Scope::User, name));
    // After disable, the value is gone from the real key.
    EXPECT_FALSE(rawValue(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", name).has_value());
}

}  // namespace
