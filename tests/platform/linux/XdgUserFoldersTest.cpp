/*
 * Checks how XdgUserFolders turns special-folder identifiers such as CSIDL_DESKTOP into paths,
 * read from the user-dirs.dirs file in the configuration folder. The fixture points HOME at a
 * temporary home and unsets XDG_CONFIG_HOME, so the file is read from HOME/.config, and TearDown
 * puts both variables back. Each test writes that file, creates or leaves out the named folders,
 * and compares the resolved path. A missing folder falls back to home; a missing home gives no
 * result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/DesktopTestSupport.h"
#include "platform/linux/XdgUserFolders.h"

using namespace sonivell::platform;
using sonivell::desktop_testing::TempFolder;
using sonivell::desktop_testing::writeFile;
using sonivell::platform::linux_::XdgUserFolders;

namespace {

// A home folder of the test's own, with its configuration folder.
struct UserFolders : testing::Test {
    TempFolder temp;
    std::string home = temp / "home/me";
    std::string config = temp / "home/me/.config";
    // An unset variable is saved as nullopt, so TearDown unsets it again instead of setting it to
    // an empty string.
    std::optional<std::string> savedHome, savedConfig;
    XdgUserFolders folders;

    void SetUp() override {
        savedHome = env("HOME");
        savedConfig = env("XDG_CONFIG_HOME");
        std::filesystem::create_directories(config);
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override {
        restore("HOME", savedHome);
        restore("XDG_CONFIG_HOME", savedConfig);
    }
    static std::optional<std::string> env(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // Each call replaces the whole file, so every case starts from its own content alone.
    void userDirs(const std::string& text) { writeFile(config + "/user-dirs.dirs", text); }
};

TEST_F(UserFolders, theDesktopIsTheUserDirectoryNamedByUserDirs) {
    std::filesystem::create_directories(home + "/Schreibtisch");
    userDirs("# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
             "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    // Only the desktop line counts; the comment line and the documents line around it are passed
    // over.
    EXPECT_EQ(folders.specialFolderPath(CSIDL_DESKTOP), home + "/Schreibtisch");
}

TEST_F(UserFolders, userDirsValuesAreReadAsTheShellWould) {
    struct Case {
        std::string line;
        std::string folder;  // relative to the temporary folder's home/me, or absolute
    };
    const std::string absolute = temp / "elsewhere/Desk top";
    // In order, these cases show that escaped quotes are unescaped, an absolute path is kept,
    // leading spaces are allowed, and a trailing slash is dropped. Non-ASCII text is kept, $HOME/
    // alone is home itself, and of two lines the last wins.
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"", home + "/My \"Desk\""},
        {"XDG_DESKTOP_DIR=\"" + absolute + "\"", absolute},
        {"  XDG_DESKTOP_DIR=\"$HOME/Bureau/\"", home + "/Bureau"},
        {"XDG_DESKTOP_DIR=\"$HOME/Área de Trabalho\"", home + "/Área de Trabalho"},
        {"XDG_DESKTOP_DIR=\"$HOME/\"", home},
        {"XDG_DESKTOP_DIR=\"$HOME/first\"\nXDG_DESKTOP_DIR=\"$HOME/second\"", home + "/second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each folder must exist, or the result would fall back to home and hide the parsing.
        std::filesystem::create_directories(c.folder);
        userDirs(c.line + "\n");
        EXPECT_EQ(folders.specialFolderPath(CSIDL_DESKTOP), c.folder);
    }
}

TEST_F(UserFolders, withoutUserDirsTheDesktopIsDesktopInTheHomeFolder) {
    std::filesystem::create_directories(home + "/Desktop");
    EXPECT_EQ(folders.specialFolderPath(CSIDL_DESKTOP), home + "/Desktop");
    // A commented or relative entry does not count.
    userDirs("# XDG_DESKTOP_DIR=\"$HOME/Other\"\nXDG_DESKTOP_DIR=\"relative/path\"\n");
    EXPECT_EQ(folders.specialFolderPath(CSIDL_DESKTOP), home + "/Desktop");
}

TEST_F(UserFolders, xdgConfigHomeIsWhereUserDirsIsRead) {
    const std::string other = temp / "other config";
    std::filesystem::create_directories(other);
    std::filesystem::create_directories(home + "/FromOther");
    writeFile(other + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/FromOther\"\n");
    ::setenv("XDG_CONFIG_HOME", other.c_str(), 1);
    EXPECT_EQ(folders.specialFolderPath(CSIDL_DESKTOP), home + "/FromOther");
}

TEST_F(UserFolders, aDesktopThatDoesNotExistResolvesToTheHomeFolder) {
    userDirs("XDG_DESKTOP_DIR=\"$HOME/Gone\"\n");
    // A named desktop that is missing, or is a plain file, resolves to home rather than to that
    // path.
    EXPECT_EQ(folders.specialFolderPath(CSIDL_DESKTOP), home);
    // A file of that name is no folder either.
    writeFile(home + "/Gone", "x");
    EXPECT_EQ(folders.specialFolderPath(CSIDL_DESKTOP), home);
}

TEST_F(UserFolders, withoutAHomeFolderNothingResolves) {
    ::setenv("HOME", (temp / "no such home").c_str(), 1);
    // With HOME naming no folder there is no result at all, not even the fallback.
    EXPECT_EQ(folders.specialFolderPath(CSIDL_DESKTOP), std::nullopt);
}

TEST_F(UserFolders, otherFoldersAndUnknownIdentifiers) {
    std::filesystem::create_directories(home + "/Musik");
    userDirs("XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
    EXPECT_EQ(folders.specialFolderPath(CSIDL_MYMUSIC), home + "/Musik");
    // The profile is home itself; documents, absent from the file, fall back to home; an
    // identifier the class does not handle gives no result.
    EXPECT_EQ(folders.specialFolderPath(CSIDL_PROFILE), home);
    EXPECT_EQ(folders.specialFolderPath(CSIDL_PERSONAL), home);  // not set: home
    EXPECT_EQ(folders.specialFolderPath(0x1234), std::nullopt);
}

}  // namespace
