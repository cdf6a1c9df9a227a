// The settings file, the same on every system: the same bodies run over the
// real file calls of Linux and of Windows.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "platform/SettingsStore.h"
#include "platform/sim/SimEventLog.h"
#include "platform/FileSettingsStore.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;
using sonivell::platform::FileSettingsStore;
using sonivell::platform::SettingsWriteError;

namespace {

// Each test gets its own temporary folder as configuration root; the store is expected to put its
// file at file(), and log collects the errors the store reports.
struct TempConfig : testing::Test {
    fs::path root;
    sonivell::platform::sim::SimEventLog log;

    void SetUp() override {
        root = sonivell::test::MakeTempFolder("sonivell-settings.");
        ASSERT_FALSE(root.empty());
    }
    // Some tests leave folders without write or search permission, so owner rights are given back
    // before remove_all; errors go into ec and are ignored.
    void TearDown() override {
        std::error_code ec;
        fs::permissions(root, fs::perms::owner_all, ec);
        if (fs::exists(root / "Tarnwheel")) fs::permissions(root / "Tarnwheel", fs::perms::owner_all, ec);
        fs::remove_all(root, ec);
    }
    fs::path file() const { return root / "Tarnwheel" / "Sonivell.conf"; }
    // Writes the bytes as they are, without the store's escaping, so tests can lay down
    // hand-edited or damaged files.
    void writeRaw(const std::string& bytes) const {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << bytes;
    }
    std::string readRaw() const {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// With no file, read returns the given default, or an empty string when none is given, and reading
// must not create the application folder.
TEST_F(TempConfig, anEmptyStoreGivesTheDefaultsAndCreatesNothing) {
    FileSettingsStore store(root.string(), &log);
    EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "Sound Level", "11000"), "11000");
    EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "Device"), "");
    EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "StartStopState", "Off"), "Off");
    EXPECT_FALSE(fs::exists(root / "Tarnwheel"));
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(TempConfig, theFileLivesUnderTheApplicationFolderNamedAfterTheSection) {
    // Passing no log is allowed here.
    FileSettingsStore store(root.string());
    store.write("Tarnwheel", "Sonivell", "Text1", "/home/u/Desktop/");
    EXPECT_EQ(store.filePath("Tarnwheel", "Sonivell"), file().string());
    // A value with no special characters is expected as a plain key=value line ending in "\n".
    EXPECT_NE(readRaw().find("Text1=/home/u/Desktop/\n"), std::string::npos);
#ifndef _WIN32
    // Private to the user (on Windows the profile's own folders are).
    EXPECT_EQ(fs::status(file()).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
#endif
}

TEST_F(TempConfig, anyTextRoundTripsThroughTheFile) {
    // Each case holds something the line format treats specially: '=', leading and trailing
    // spaces, non-ASCII letters, LF, CR, a backslash, an empty value, a leading '#' and an
    // embedded NUL (built with an explicit length of 10).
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
        // The first store is destroyed before the second is made, so the values have to come back
        // from the file and not from the writer's memory.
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
    // Exactly one entry in the application folder means the write left only the settings file and
    // no temporary file beside it.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(file().parent_path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(TempConfig, sectionsAndApplicationsAreSeparate) {
    FileSettingsStore store(root.string());
    store.write("Tarnwheel", "Sonivell", "Device", "one");
    store.write("Tarnwheel", "Other", "Device", "two");
    store.write("Someone", "Sonivell", "Device", "three");
    EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "Device"), "one");
    EXPECT_EQ(store.read("Tarnwheel", "Other", "Device"), "two");
    EXPECT_EQ(store.read("Someone", "Sonivell", "Device"), "three");
}

// The well-formed lines of a hand-edited file, one of them a key the
// program does not know.
const std::vector<std::pair<std::string, std::string>> kGoodLines = {
    {"Text1", "/data/rec/"},
    {"Sound Level", "900"},
    {"StartStopState", "On"},
    {"Pre-roll of a newer build", "2"},
};

// Builds "key=value\n" for the i-th good line; none of these keys or values needs escaping.
std::string goodLine(std::size_t i) { return kGoodLines[i].first + "=" + kGoodLines[i].second + "\n"; }

TEST_F(TempConfig, aDamagedLineCostsThatLineOnly) {
    // dropped defaults to true, so a case is damage unless it says otherwise; alsoRead lists the
    // extra keys its damage line should still yield.
    struct Case {
        std::string name;
        std::string damage;   // put between the second and third good line
        bool dropped = true;  // whether it costs a line (and the file is kept aside)
        std::vector<std::pair<std::string, std::string>> alsoRead{};
    };
    // 2 << 20 is 2097152 bytes of value; the case expects this one line to be skipped while the
    // good lines around it survive.
    const std::string bigLine = "Device=" + std::string(2 << 20, 'x') + "\n";
    const std::vector<Case> cases = {
        {"foreign header line", "[Sonivell]\n"},
        {"value ending in a backslash", "Device=USB Mic\\\n"},
        {"unknown escape", "Line=Mic\\q\n"},
        {"NUL in the value", std::string("Device=Mi\0c\n", 12)},
        {"NUL in the key", std::string("Dev\0ice=Mic\n", 12)},
        {"a line of NULs, as a crash can leave", std::string(300, '\0') + "\n"},
        {"binary junk", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\n", 17)},
        {"a 2 MB line", bigLine},
        {"a 2 MB line without '='", std::string(2 << 20, '[') + "\n"},
        {"duplicate key: the later line wins", "Sound Level=100\n"},  // before the good 900... see below
        {"invalid UTF-8 is text, not damage", "Device=Mic \xff\xfe\xc3(\n", false, {{"Device", "Mic \xff\xfe\xc3("}}},
        {"comments, blank lines, CR LF", "# hand-edited\r\n\r\nLine=Front Mic\r\n", false, {{"Line", "Front Mic"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log per case, so the counts below cover that case alone.
        log = {};
        // The usual layout is good 0, good 1, damage, good 2, good 3; the duplicate case instead
        // puts "Sound Level=100" before good 0 and good 1, so the file's later "Sound Level=900"
        // is the one expected.
        std::string bytes = goodLine(0);
        // The duplicate comes first so that the file's own value (900) wins.
        if (c.name.starts_with("duplicate")) bytes = c.damage + bytes + goodLine(1);
        else bytes += goodLine(1) + c.damage;
        bytes += goodLine(2) + goodLine(3);
        writeRaw(bytes);

        {
            // Start-up: every key read once.
            FileSettingsStore store(root.string(), &log);
            for (const auto& [k, v] : kGoodLines) EXPECT_EQ(store.read("Tarnwheel", "Sonivell", k, "default"), v) << k;
            for (const auto& [k, v] : c.alsoRead) EXPECT_EQ(store.read("Tarnwheel", "Sonivell", k, "default"), v) << k;
            // One line says what was skipped, however often the file is read.
            ASSERT_EQ(log.errors().size(), c.dropped ? 1u : 0u);
            if (c.dropped) {
                EXPECT_NE(log.errors()[0].find("skipped line"), std::string::npos) << log.errors()[0];
            }
            // Reading, even of a damaged file, leaves the file byte for byte as it was.
            EXPECT_EQ(readRaw(), bytes);  // reading changes nothing
            // The first write rewrites the file; for a damaged file the original is expected to be
            // kept aside before that.
            store.write("Tarnwheel", "Sonivell", "Minimized", "On");
        }

        // The same log is reused, so after a dropped case it holds the skip report and then the
        // "kept as" report.
        FileSettingsStore reopened(root.string(), &log);
        for (const auto& [k, v] : kGoodLines) EXPECT_EQ(reopened.read("Tarnwheel", "Sonivell", k, "default"), v) << k;
        for (const auto& [k, v] : c.alsoRead) EXPECT_EQ(reopened.read("Tarnwheel", "Sonivell", k, "default"), v) << k;
        EXPECT_EQ(reopened.read("Tarnwheel", "Sonivell", "Minimized"), "On");
        const fs::path aside = file().string() + ".bad";
        EXPECT_EQ(fs::exists(aside), c.dropped);
        if (c.dropped) {
            std::ifstream in(aside, std::ios::binary);
            std::stringstream kept;
            kept << in.rdbuf();
            // The copy beside the file holds the original bytes exactly, damage included.
            EXPECT_EQ(kept.str(), bytes);
            ASSERT_EQ(log.errors().size(), 2u);
            EXPECT_NE(log.errors()[1].find("kept as"), std::string::npos) << log.errors()[1];
        }
        // The rewritten file is clean: read again, nothing more is logged.
        const auto logged = log.errors().size();
        for (const auto& [k, v] : kGoodLines) (void)reopened.read("Tarnwheel", "Sonivell", k);
        EXPECT_EQ(log.errors().size(), logged);
        // Both files are removed so the next case starts with no settings file and no .bad copy.
        fs::remove(file());
        fs::remove(aside);
    }
}

TEST_F(TempConfig, theLogSaysWhichLinesWereSkippedAndWhy) {
    writeRaw("Text1=/data/\n[Sonivell]\nDevice=Mic\\\nSound Level=1\nSound Level=2\n");
    FileSettingsStore store(root.string(), &log);
    EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "Sound Level"), "2");
    ASSERT_EQ(log.errors().size(), 1u);
    const std::string& line = log.errors()[0];
    EXPECT_NE(line.find(file().string()), std::string::npos) << line;
    EXPECT_NE(line.find("line 2 (no '=' in it)"), std::string::npos) << line;
    EXPECT_NE(line.find("line 3 (a NUL byte or a broken escape in the value of \"Device\")"), std::string::npos) << line;
    EXPECT_NE(line.find("line 4 (\"Sound Level\" again on line 5, which wins)"), std::string::npos) << line;
    // New damage is reported again.
    writeRaw("Text1=/data/\n[Other]\n");
    (void)store.read("Tarnwheel", "Sonivell", "Text1");
    // After the file is replaced, the same store's next read notices the new content and reports
    // its damage in a second entry.
    EXPECT_EQ(log.errors().size(), 2u);
}

// Random files of well-formed lines (any bytes, escaped as the program
// writes them) mixed with lines that cannot be read: start-up never fails,
// and every well-formed key comes back, before and after a rewrite.
TEST_F(TempConfig, fuzzedFilesKeepEveryWellFormedLine) {
    // A fixed seed makes every round reproducible, and the bounds on damagedFiles at the end hold
    // for this seed.
    std::mt19937 random(20261212);
    // The length is 0 to maxLength; picks 0 to 5 (six in ten) give a lowercase letter, 6 to 8
    // (three in ten) one of the special bytes, and 9 any byte at all.
    const auto randomText = [&](std::size_t maxLength) {
        std::string text(std::uniform_int_distribution<std::size_t>(0, maxLength)(random), '\0');
        for (auto& ch : text) {
            // Mostly printable, with every special character and non-UTF-8 bytes.
            const int pick = std::uniform_int_distribution<int>(0, 9)(random);
            // The explicit length 11 keeps the NUL byte in the string; a plain literal would end
            // before it.
            static const std::string specials("\\=#\n\r\0[] \xff\xc3", 11);
            ch = pick < 6 ? static_cast<char>(std::uniform_int_distribution<int>('a', 'z')(random))
                 : pick < 9 ? specials[std::uniform_int_distribution<std::size_t>(0, specials.size() - 1)(random)]
                            : static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
        }
        return text;
    };
    // A line that cannot be read, whatever else it holds.
    const auto damagedLine = [&]() -> std::string {
        std::string text = randomText(60);
        // Line breaks are taken out so the damage stays on one line.
        std::erase(text, '\n');
        // Each kind is unreadable for its own reason: 0 and the default have no '=', 1 ends in a
        // lone backslash, 2 holds the escape "\x", 3 puts a raw NUL in the key, and 4 is seven
        // bytes over kMaxLineLength.
        switch (std::uniform_int_distribution<int>(0, 5)(random)) {
        case 0: std::erase(text, '='); return "[" + text + "]";  // no '='
        case 1: return "k=" + FileSettingsStore::escape(text) + "\\";  // trailing backslash
        case 2: return FileSettingsStore::escape(text) + "=a\\x" + FileSettingsStore::escape(text);
        case 3: return "k" + FileSettingsStore::escape(text) + std::string(1, '\0') + "=v";
        case 4: return "Device=" + std::string(FileSettingsStore::kMaxLineLength, 'y');
        default: std::erase(text, '='); return "x" + text;  // junk without '='
        }
    };
    int damagedFiles = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        log = {};
        std::map<std::string, std::string> expected;
        bool damaged = false;
        std::string bytes;
        // 0 to 16 lines per file, so empty files occur too.
        const int lines = std::uniform_int_distribution<int>(0, 16)(random);
        for (int i = 0; i < lines; ++i) {
            // Kinds 0 to 5 give a good line (0 with a random key, 1 to 5 with one of Key0 to
            // Key9), 6 and 7 an unreadable line, 8 a blank line and 9 a comment.
            const int kind = std::uniform_int_distribution<int>(0, 9)(random);
            std::string line;
            if (kind < 6) {
                // A few short keys, so that some repeat.
                const std::string key =
                    kind == 0 ? randomText(12) : "Key" + std::to_string(std::uniform_int_distribution<int>(0, 9)(random));
                const std::string value = randomText(40);
                // A repeated key counts as damage because the earlier line is skipped and
                // reported; expected keeps the later value, which is the one read back.
                damaged |= expected.count(key) > 0;
                expected[key] = value;
                line = FileSettingsStore::escape(key) + "=" + FileSettingsStore::escape(value);
            } else if (kind < 8) {
                // Kind 6 always gives a damaged line, kind 7 only one time in sixteen and
                // otherwise a header line, which has no '=' and is damage too.
                if (std::uniform_int_distribution<int>(0, 15)(random) == 0 || kind == 6) {
                    line = damagedLine();
                    // Over-long lines are swapped for a short damaged line twenty times in
                    // twenty-one, keeping most files small while still marking them damaged.
                    if (line.size() > FileSettingsStore::kMaxLineLength &&
                        std::uniform_int_distribution<int>(0, 20)(random) != 0)
                        line = "[short instead]";
                    damaged = true;
                } else {
                    line = "[Sonivell]";
                    damaged = true;
                }
            } else {
                line = kind == 8 ? "" : "#" + randomText(20);
                std::erase(line, '\n');
            }
            // About a quarter of the lines end in CR LF.
            bytes += line + (std::uniform_int_distribution<int>(0, 3)(random) == 0 ? "\r\n" : "\n");
        }
        // In about a quarter of the files the last byte, the '\n' of the final break, is dropped.
        if (!bytes.empty() && std::uniform_int_distribution<int>(0, 3)(random) == 0) bytes.pop_back();  // no final break
        damagedFiles += damaged;
        writeRaw(bytes);
        // The whole start-up, read, write and reopen must not throw for any file, however broken.
        ASSERT_NO_THROW({
            FileSettingsStore store(root.string(), &log);
            EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "Never written", "absent"), "absent");
            for (const auto& [k, v] : expected) ASSERT_EQ(store.read("Tarnwheel", "Sonivell", k, "absent"), v);
            EXPECT_EQ(log.errors().size(), damaged ? 1u : 0u);
            store.write("Tarnwheel", "Sonivell", "Sound Level", "4242");
            FileSettingsStore reopened(root.string(), &log);
            for (const auto& [k, v] : expected) {
                // "Sound Level" was just overwritten with 4242, so its earlier expected value no
                // longer holds.
                if (k != "Sound Level") {
                    ASSERT_EQ(reopened.read("Tarnwheel", "Sonivell", k, "absent"), v);
                }
            }
            EXPECT_EQ(reopened.read("Tarnwheel", "Sonivell", "Sound Level"), "4242");
        });
        // A .bad copy is expected exactly when the file had damage, because the write just above
        // rewrote it.
        EXPECT_EQ(fs::exists(file().string() + ".bad"), damaged);
        fs::remove(file());
        fs::remove(file().string() + ".bad");
    }
    // The seed gives both kinds of file.
    EXPECT_GT(damagedFiles, 50);
    EXPECT_LT(damagedFiles, 250);
}

TEST_F(TempConfig, aValueTooLongToReadBackIsRefusedAndTheFileKept) {
    FileSettingsStore store(root.string());
    store.write("Tarnwheel", "Sonivell", "Text1", "/old/");
    const std::string before = readRaw();
    // A value of kMaxLineLength bytes plus "Text1=" is longer than a line the store will read
    // back, so the write is refused with SettingsWriteError.
    EXPECT_THROW(store.write("Tarnwheel", "Sonivell", "Text1", std::string(FileSettingsStore::kMaxLineLength, 'x')),
                 SettingsWriteError);
    // Escapes count: half the length in backslashes is too long as well.
    EXPECT_THROW(store.write("Tarnwheel", "Sonivell", "Text1", std::string(FileSettingsStore::kMaxLineLength / 2, '\\')),
                 SettingsWriteError);
    // A refused write leaves the file exactly as it was.
    EXPECT_EQ(readRaw(), before);
    // The longest line that fits is written and read back.
    const std::string longest(FileSettingsStore::kMaxLineLength - 6, 'y');
    store.write("Tarnwheel", "Sonivell", "Text1", longest);
    EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "Text1"), longest);
}

TEST_F(TempConfig, commentsBlankLinesAndForeignLineEndsAreAccepted) {
    writeRaw("# hand-edited\r\n\r\nSound Level=900\r\nText1=/data/rec/\n");
    FileSettingsStore store(root.string());
    EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "Sound Level"), "900");
    EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "Text1"), "/data/rec/");
}

TEST_F(TempConfig, aPathThatIsAFolderOrTooLargeReadsAsEmpty) {
    // A folder where the file should be reads as no file: the default comes back.
    fs::create_directories(file());  // a folder where the file should be
    FileSettingsStore store(root.string(), &log);
    EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "Text1", "d"), "d");
    fs::remove(file());

    // Only the first kMaxFileLength bytes are read: a well-formed file whose
    // value line ends exactly there is read whole; one byte more of comment
    // in front and the value is past the limit. A single line over
    // kMaxLineLength costs that line only.
    struct Case {
        std::size_t bytes;
        const char* expected;
    };
    // The value line is 17 bytes: "Text1=" (6), "/data/rec/" (10) and the line break (1).
    const std::string value = "Text1=/data/rec/\n";
    constexpr std::size_t limit = FileSettingsStore::kMaxFileLength;
    // At limit bytes the value line ends on the last byte read; at limit + 1 its break is past the
    // limit and the default "d" is expected.
    for (const Case c : {Case{limit, "/data/rec/"}, Case{limit + 1, "d"}}) {
        SCOPED_TRACE(c.bytes);
        std::string text;
        // The comment lines before the value must fill exactly bytes - 17.
        const std::size_t filler = c.bytes - value.size();
        while (text.size() + 1000 <= filler) text += "#" + std::string(998, 'x') + "\n";
        // The last comment line takes the rest: '#' plus filler - size - 2 'x' plus the break is
        // exactly the remaining byte count.
        if (text.size() < filler) text += "#" + std::string(filler - text.size() - 2, 'x') + "\n";
        text += value;
        ASSERT_EQ(text.size(), c.bytes);
        writeRaw(text);
        FileSettingsStore fresh(root.string(), &log);
        EXPECT_EQ(fresh.read("Tarnwheel", "Sonivell", "Text1", "d"), c.expected);
    }
    for (const Case c : {Case{FileSettingsStore::kMaxLineLength, "/data/rec/"}, Case{FileSettingsStore::kMaxLineLength + 1, "d"}}) {
        SCOPED_TRACE(c.bytes);
        // The line itself (without its break) is c.bytes long; "Line" stays either way.
        const std::string line = "Text1=/data/rec/" + std::string(c.bytes - value.size() + 1, '/');
        writeRaw("Line=Mic\n" + line + "\n");
        FileSettingsStore fresh(root.string(), &log);
        EXPECT_EQ(fresh.read("Tarnwheel", "Sonivell", "Line", "d"), "Mic");
        const std::string text1 = fresh.read("Tarnwheel", "Sonivell", "Text1", "d");
        // The value read carries the extra slashes, so only whether Text1 was read or fell back to
        // "d" is compared.
        EXPECT_EQ(text1 == "d" ? "d" : "/data/rec/", std::string(c.expected));
    }
}

#ifndef _WIN32
// Root writes into read-only folders; the test then acts as an ordinary user
// (effective id only, taken back at the end).
class AsOrdinaryUser {
public:
    // Does anything only when running as root; the tree is handed to kNobody so the dropped
    // identity owns it, and the group is dropped before the user because a process that is no
    // longer root cannot change its effective group.
    explicit AsOrdinaryUser(const fs::path& tree) {
        if (::geteuid() != 0) return;
        for (const auto& e : fs::recursive_directory_iterator(tree)) (void)::lchown(e.path().c_str(), kNobody, kNobody);
        (void)::chown(tree.c_str(), kNobody, kNobody);
        switched_ = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
    }
    // The user id is taken back first, since only as root can the effective group be set back.
    ~AsOrdinaryUser() {
        if (switched_) {
            (void)::seteuid(0);
            (void)::setegid(0);
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
    // True when the identity was dropped or the test never ran as root, so the permission checks
    // below have effect.
    [[nodiscard]] bool ok() const { return switched_ || ::geteuid() != 0; }

private:
    static constexpr uid_t kNobody = 65534;
    bool switched_ = false;
};

// With the application folder left read and search only, the store cannot replace its file; the
// write must throw an error naming the key, and the old value must still be read.
TEST_F(TempConfig, aReadOnlyFolderFailsTheWriteWithAnErrorAndKeepsTheOldValues) {
    FileSettingsStore store(root.string());
    store.write("Tarnwheel", "Sonivell", "Text1", "/old/");
    AsOrdinaryUser user(root);
    if (!user.ok()) GTEST_SKIP() << "cannot act as an ordinary user";
    fs::permissions(file().parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    try {
        store.write("Tarnwheel", "Sonivell", "Text1", "/new/");
        FAIL() << "the write should have failed";
    } catch (const SettingsWriteError& e) {
        EXPECT_NE(std::string(e.what()).find("Text1"), std::string::npos);
    }
    EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "Text1"), "/old/");
}

#endif

TEST_F(TempConfig, aConfigurationRootThatCannotBeCreatedFailsOnlyTheWrite) {
    // A regular file where the folder should be: no folder can be made, as
    // for a read-only home, also when running as root.
    std::ofstream(root / "blocked") << "x";
    // The root is an existing regular file, so no folder can be made under it whatever the user's
    // rights.
    FileSettingsStore store((root / "blocked").string());
    // Reading still works and gives the default; only the write fails.
    EXPECT_EQ(store.read("Tarnwheel", "Sonivell", "Text1", "d"), "d");
    EXPECT_THROW(store.write("Tarnwheel", "Sonivell", "Text1", "/x/"), SettingsWriteError);
}

TEST_F(TempConfig, namesThatWouldLeaveTheFolderAreRefused) {
    FileSettingsStore store(root.string());
    // ".." as the application and a slash in the section are each refused before anything is
    // written.
    EXPECT_THROW(store.write("..", "Sonivell", "k", "v"), SettingsWriteError);
    EXPECT_THROW(store.write("Tarnwheel", "a/b", "k", "v"), SettingsWriteError);
#ifdef _WIN32
    // On Windows a backslash, a drive prefix, '?', a trailing dot and a byte that is not valid
    // UTF-8 are refused as well.
    for (const char* name : {"a\\b", "C:x", "x?", "trailing.", "bad \xff"}) {
        EXPECT_THROW(store.write("Tarnwheel", name, "k", "v"), SettingsWriteError) << name;
    }
#endif
    // An empty section is not an error on read: the default comes back.
    EXPECT_EQ(store.read("Tarnwheel", "", "k", "d"), "d");
}

#ifdef _WIN32
TEST(FileSettingsStoreRoot, isTheRoamingApplicationData) {
    const char* appData = std::getenv("APPDATA");
    ASSERT_NE(appData, nullptr);
    // On Windows the default root is the APPDATA folder, and the file sits at
    // APPDATA/Tarnwheel/Sonivell.conf.
    EXPECT_EQ(fs::path(FileSettingsStore::defaultConfigRoot()), fs::path(appData));
    FileSettingsStore store(FileSettingsStore::defaultConfigRoot());
    EXPECT_EQ(fs::path(store.filePath("Tarnwheel", "Sonivell")), fs::path(appData) / "Tarnwheel" / "Sonivell.conf");
}
#else
TEST(FileSettingsStoreRoot, followsXdgConfigHomeElseHome) {
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    // Copied into strings, because setenv may invalidate the pointers getenv returned.
    const std::string xdg = savedXdg ? savedXdg : "";
    const std::string home = savedHome ? savedHome : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    // An absolute XDG_CONFIG_HOME is used as it stands.
    EXPECT_EQ(FileSettingsStore::defaultConfigRoot(), "/tmp/cfg");
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    ::setenv("HOME", "/home/someone", 1);
    // A relative XDG_CONFIG_HOME is ignored and the root falls back to $HOME/.config, the same as
    // when it is unset.
    EXPECT_EQ(FileSettingsStore::defaultConfigRoot(), "/home/someone/.config");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(FileSettingsStore::defaultConfigRoot(), "/home/someone/.config");
    // The values found at the start are put back for the tests that follow.
    if (savedXdg) ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    if (savedHome) ::setenv("HOME", home.c_str(), 1);
}

#endif

}  // namespace
