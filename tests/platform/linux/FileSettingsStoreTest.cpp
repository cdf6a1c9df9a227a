/*
 * Checks the Linux file-backed settings store against a fresh temporary configuration root per
 * test, with the first name as a folder and the second as the file name. Reads fall back to
 * defaults, and writes land as key=value lines. Values of any bytes survive a reopen. Damaged or
 * oversized files read as empty and are moved aside to a .bad copy at the next write, and a failed
 * write throws SettingsWriteError without losing the old values. The TempConfig fixture owns the
 * root, a simulated event log that some stores report to, and raw file helpers that bypass the
 * store. AsOrdinaryUser drops root privileges so that permission checks take effect.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/SettingsStore.h"
#include "platform/sim/SimEventLog.h"
#include "platform/linux/FileSettingsStore.h"

namespace fs = std::filesystem;
using sonivell::platform::linux_::FileSettingsStore;
using sonivell::platform::SettingsWriteError;

namespace {

struct TempConfig : testing::Test {
    fs::path root;
    sonivell::platform::sim::SimEventLog log;

    void SetUp() override {
        // Each test gets its own directory from mkdtemp, so tests never see each other's files;
        // mkdtemp replaces the six X's in place, which is why the name is a writable array.
        char name[] = "/tmp/sonivell-settings.XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        root = name;
    }
    void TearDown() override {
        std::error_code ec;
        // Permissions are restored first because a test may leave a folder read-only, and
        // remove_all could not then delete its entries; the error_code overloads keep teardown
        // from throwing.
        fs::permissions(root, fs::perms::owner_all, ec);
        if (fs::exists(root / "Tarnwheel")) fs::permissions(root / "Tarnwheel", fs::perms::owner_all, ec);
        fs::remove_all(root, ec);
    }
    // The path the store is expected to use for Tarnwheel and Sonivell; the raw helpers use it
    // directly so tests can plant or inspect bytes the store did not write.
    fs::path file() const { return root / "Tarnwheel" / "Sonivell.conf"; }
    void writeRaw(const std::string& bytes) const {
        fs::create_directories(file().parent_path());
        // Binary mode keeps CR, LF and NUL bytes exactly as given, which the damaged-file and
        // line-ending tests rely on.
        std::ofstream(file(), std::ios::binary) << bytes;
    }
    std::string readRaw() const {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// With no file on disk, reads return the given default, or an empty string when none is passed,
// and must neither create the folder nor log an error.
TEST_F(TempConfig, anEmptyStoreGivesTheDefaultsAndCreatesNothing) {
    FileSettingsStore store(root.string(), &log);
    EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "Sound Level", "11000"), "11000");
    EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "Device"), "");
    EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "StartStopState", "Off"), "Off");
    EXPECT_FALSE(fs::exists(root / "Tarnwheel"));
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(TempConfig, theFileLivesUnderTheApplicationFolderNamedAfterTheSection) {
    FileSettingsStore store(root.string());
    store.write("Tarnwheel", "Sonivell", "Text1", "/home/u/Desktop/");
    EXPECT_EQ(store.filePath("Tarnwheel", "Sonivell"), file().string());
    // Slashes in the value come out unescaped on a plain key=value line ending in a newline.
    EXPECT_NE(readRaw().find("Text1=/home/u/Desktop/\n"), std::string::npos);
    // Private to the user.
    EXPECT_EQ(fs::status(file()).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

TEST_F(TempConfig, anyTextRoundTripsThroughTheFile) {
    // The cases cover what a line-based format could mangle: spaces and '=' in keys, extra '=' in
    // values, outer spaces, non-ASCII UTF-8, embedded CR and LF, literal backslashes, an empty
    // value, a leading '#', and a NUL byte, which the length-10 constructor keeps along with the
    // bytes after it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Text1", "/home/u/My Recordings/"},
        {"Sound Level", "11000"},
        {"Device", "a=b==c"},
        {"Line", "  leading and trailing spaces  "},
        {"LastFolder", "Aufnahmen/Grüße/录音/"},
        {"LastFolderDot", "two\nlines\r\nand a CR"},
        {"Windows Startup", "back\\slash\\n not a newline"},
        {"Minimized", ""},
        {"#comment-like key", "#value"},
        {"key=with=equals", std::string("nul\0inside", 10)},
        {"StartStopState", "On"},
    };
    {
        // The first store is scoped so it is destroyed before a separate instance reads the values
        // back from the file.
        FileSettingsStore store(root.string());
        for (const auto& [k, v] : cases) store.write("Tarnwheel", "Sonivell", k, v);
    }
    FileSettingsStore reopened(root.string());
    for (const auto& [k, v] : cases) EXPECT_EQ(reopened.read("Tarnwheel", "Sonivell", k, "absent"), v) << k;
    // Overwriting replaces; other keys stay.
    reopened.write("Tarnwheel", "Sonivell", "Sound Level", "300");
    EXPECT_EQ(reopened.read("Tarnwheel", "Sonivell", "Sound Level"), "300");
    EXPECT_EQ(reopened.read("Tarnwheel", "Sonivell", "Device"), "a=b==c");
    // No temporary file is left behind.
    int entries = 0;
    // Counting entries rather than looking for a known name catches a leftover file under any
    // name.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(file().parent_path())) ++entries;
    EXPECT_EQ(entries, 1);
}

// Different section or application names give different files, so one key holds three separate
// values.
TEST_F(TempConfig, sectionsAndApplicationsAreSeparate) {
    FileSettingsStore store(root.string());
    store.write("Tarnwheel", "Sonivell", "Device", "one");
    store.write("Tarnwheel", "Other", "Device", "two");
    store.write("Someone", "Sonivell", "Device", "three");
    EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "Device"), "one");
    EXPECT_EQ(store.read("Tarnwheel", "Other", "Device"), "two");
    EXPECT_EQ(store.read("Someone", "Sonivell", "Device"), "three");
}

// The variants are binary data, a line without '=', an unknown backslash escape and a backslash at
// the end of a value. For each one, reads give the defaults, a write still succeeds and reads
// back, and the original bytes are kept verbatim in Sonivell.conf.bad.
TEST_F(TempConfig, aDamagedFileGivesTheDefaultsAndIsKeptAsideAtTheNextWrite) {
    const std::vector<std::string> damaged = {
        std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),  // binary garbage
        "Text1=/tmp/\nthis line has no separator\n",
        "Sound Level=12\\q\n",                              // unknown escape
        "Text1=/tmp/trailing backslash\\\n",
    };
    for (const auto& bytes : damaged) {
        writeRaw(bytes);
        // A new store per variant, so nothing from the previous file is remembered; both files are
        // removed at the end of each pass so the next starts clean.
        FileSettingsStore store(root.string(), &log);
        EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "Text1", "default"), "default");
        EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "Sound Level", "11000"), "11000");
        store.write("Tarnwheel", "Sonivell", "Sound Level", "500");
        EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "Sound Level", "11000"), "500");
        std::ifstream aside(file().string() + ".bad", std::ios::binary);
        std::stringstream kept;
        kept << aside.rdbuf();
        EXPECT_EQ(kept.str(), bytes);
        fs::remove(file());
        fs::remove(file().string() + ".bad");
    }
    // The log is shared by all variants, so this proves only that at least one damaged file was
    // reported.
    EXPECT_FALSE(log.errors().empty());
}

TEST_F(TempConfig, commentsBlankLinesAndForeignLineEndsAreAccepted) {
    // Comment lines, blank lines and CRLF endings are not damage, and the CR before each LF must
    // not end up in the value.
    writeRaw("# hand-edited\r\n\r\nSound Level=900\r\nText1=/data/rec/\n");
    FileSettingsStore store(root.string());
    EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "Sound Level"), "900");
    EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "Text1"), "/data/rec/");
}

TEST_F(TempConfig, aPathThatIsAFolderOrTooLargeReadsAsEmpty) {
    // A directory where the file should be must read as the default instead of failing the store.
    fs::create_directories(file());  // a folder where the file should be
    FileSettingsStore store(root.string(), &log);
    EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "Text1", "d"), "d");
    fs::remove(file());

    // A well-formed file (a value and a long comment) of exactly the size
    // limit is read; one byte more and it is not ours.
    struct Case {
        std::size_t bytes;
        const char* expected;
    };
    const std::string value = "Text1=/data/rec/\n";
    for (const Case c : {Case{1u << 20, "/data/rec/"}, Case{(1u << 20) + 1, "d"}, Case{2u << 20, "d"}}) {
        SCOPED_TRACE(c.bytes);
        // Worked size: value is 17 bytes, so for 1u << 20 = 1048576 the comment holds 1048576 - 17
        // - 2 = 1048557 x's, plus '#' and the final newline, giving exactly 1048576 bytes; the
        // other cases are one byte over and twice the limit.
        std::string text = value + "#" + std::string(c.bytes - value.size() - 2, 'x') + "\n";
        ASSERT_EQ(text.size(), c.bytes);
        writeRaw(text);
        FileSettingsStore fresh(root.string(), &log);
        EXPECT_EQ(fresh.read("Tarnwheel", "Sonivell", "Text1", "d"), c.expected);
    }
}

// Root writes into read-only folders; the test then acts as an ordinary user
// (effective id only, taken back at the end).
class AsOrdinaryUser {
public:
    // Acts only when running as root. It hands the whole tree to kNobody so the switched user owns
    // the folders and may change their permissions, then sets the effective group before the
    // effective user, because once the user id is given up the group can no longer be changed. If
    // either step fails, switched_ stays false.
    explicit AsOrdinaryUser(const fs::path& tree) {
        if (::geteuid() != 0) return;
        // lchown changes links themselves rather than their targets.
        for (const auto& e : fs::recursive_directory_iterator(tree)) (void)::lchown(e.path().c_str(), kNobody, kNobody);
        (void)::chown(tree.c_str(), kNobody, kNobody);
        switched_ = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
    }
    // The user id is taken back before the group id, the reverse of the switch, because only as
    // root can the group be set back.
    ~AsOrdinaryUser() {
        if (switched_) {
            (void)::seteuid(0);
            (void)::setegid(0);
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
    // True when the switch happened or the process was never root; false only when root could not
    // drop privileges, and the test then skips.
    [[nodiscard]] bool ok() const { return switched_ || ::geteuid() != 0; }

private:
    static constexpr uid_t kNobody = 65534;
    bool switched_ = false;
};

// As root a read-only folder would not stop the write, hence the user switch; the write must throw
// an error naming the key, and the earlier value must still read back.
TEST_F(TempConfig, aReadOnlyFolderFailsTheWriteWithAnErrorAndKeepsTheOldValues) {
    FileSettingsStore store(root.string());
    store.write("Tarnwheel", "Sonivell", "Text1", "/old/");
    AsOrdinaryUser user(root);
    if (!user.ok()) GTEST_SKIP() << "cannot act as an ordinary user";
    // The owner may list and enter the folder but not create, rename or remove files in it.
    fs::permissions(file().parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    try {
        store.write("Tarnwheel", "Sonivell", "Text1", "/new/");
        FAIL() << "the write should have failed";
    } catch (const SettingsWriteError& e) {
        EXPECT_NE(std::string(e.what()).find("Text1"), std::string::npos);
    }
    EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "Text1"), "/old/");
}

TEST_F(TempConfig, aConfigurationRootThatCannotBeCreatedFailsOnlyTheWrite) {
    // A regular file where the folder should be: no folder can be made, as
    // for a read-only home, also when running as root.
    std::ofstream(root / "blocked") << "x";
    // The read with an unusable root still returns the default; only the write throws.
    FileSettingsStore store((root / "blocked").string());
    EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "Text1", "d"), "d");
    EXPECT_THROW(store.write("Tarnwheel", "Sonivell", "Text1", "/x/"), SettingsWriteError);
}

TEST_F(TempConfig, namesThatWouldLeaveTheFolderAreRefused) {
    // Section ".." or an application containing a slash would resolve outside the section's
    // folder, so the write throws; an empty application name only reads as the default.
    FileSettingsStore store(root.string());
    EXPECT_THROW(store.write("..", "Sonivell", "k", "v"), SettingsWriteError);
    EXPECT_THROW(store.write("Tarnwheel", "a/b", "k", "v"), SettingsWriteError);
    EXPECT_EQ(store.read("Tarnwheel", "", "k", "d"), "d");
}

// defaultConfigRoot uses XDG_CONFIG_HOME when it is an absolute path, ignores a relative one, and
// otherwise uses $HOME/.config. Both variables are saved first and put back at the end if they
// were set.
TEST(FileSettingsStoreRoot, followsXdgConfigHomeElseHome) {
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string xdg = savedXdg ? savedXdg : "";
    const std::string home = savedHome ? savedHome : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    EXPECT_EQ(FileSettingsStore::defaultConfigRoot(), "/tmp/cfg");
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(FileSettingsStore::defaultConfigRoot(), "/home/someone/.config");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(FileSettingsStore::defaultConfigRoot(), "/home/someone/.config");
    if (savedXdg) ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    if (savedHome) ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
