// The command line as the program reads it, before anything runs: what each
// combination of arguments asks for, and the message for one it cannot use.
// The same table on Linux and on Windows.
#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"

using sonivell::CommandLine;
using sonivell::ParseCommandLine;
using Mode = sonivell::CommandLine::Mode;

namespace {

// Puts "sonivell" in front as the program's own name, so each case lists only the arguments a user
// would type; the vector is taken by value, so the caller's list is left as it was.
CommandLine parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "sonivell");
    return ParseCommandLine(arguments);
}

// Each row is one complete command line. The table fixes which option wins: "--help" beats
// "--version", and anything after "--version" is ignored. An unknown option beats "-h", and every
// unknown name is gathered into one message, so "-h --bogus -xy" gives "bogus, x, y". Short flags
// can be bundled ("-qh"). After "--", everything is a plain argument.
TEST(CommandLineTest, eachCombinationAsksForItsModeOrIsRefusedWithItsMessage) {
    struct Case {
        std::vector<std::string> arguments;
        Mode mode;
        // Compared only for Error rows; for the other modes the text may hold anything, such as
        // the help.
        std::string text;  // the whole message for Error
    };
    const std::vector<Case> cases = {
        {{}, Mode::Window, ""},
        {{"--headless"}, Mode::Headless, ""},
        {{"--headless", "--headless"}, Mode::Headless, ""},
        {{"--version"}, Mode::Version, ""},
        {{"--version", "stray"}, Mode::Version, ""},
        {{"-h"}, Mode::Help, ""},
        {{"--version", "--help"}, Mode::Help, ""},
        {{"-qh"}, Mode::Help, ""},
        {{"--split", "in.wav"}, Mode::Split, ""},
        {{"--split=in.wav"}, Mode::Split, ""},
        {{"--split", "-"}, Mode::Split, ""},
        {{"--", "--help"}, Mode::Error, "Unexpected argument: --help"},
        {{"stray"}, Mode::Error, "Unexpected argument: stray"},
        {{"-"}, Mode::Error, "Unexpected argument: -"},
        {{"--bogus"}, Mode::Error, "Unknown option 'bogus'."},
        {{"-h", "--bogus", "-xy"}, Mode::Error, "Unknown options: bogus, x, y."},
        {{"--Split", "a"}, Mode::Error, "Unknown option 'Split'."},
        {{"--headless=1"}, Mode::Error, "Unexpected value after '--headless'."},
        {{"--split", "a", "-q=1"}, Mode::Error, "Unexpected value after '-q'."},
        {{"--split"}, Mode::Error, "Missing value after '--split'."},
        {{"--split="}, Mode::Error, "--split needs a file"},
        {{"--split", "a", "--out="}, Mode::Error, "--out needs a folder"},
        {{"--level", "100"}, Mode::Error, "--level belongs to --split"},
        {{"-q"}, Mode::Error, "--quiet belongs to --split"},
        {{"--minimum-sound", "1", "--headless"}, Mode::Error, "--minimum-sound belongs to --split"},
        {{"--split", "a", "--headless"}, Mode::Error, "--split and --headless exclude each other"},
        {{"--split", "a", "stray"}, Mode::Error, "Unexpected argument: stray"},
        {{"--split", "a", "--level", "70000"}, Mode::Error,
         "--level must be a whole number from 0 to 65535, not \"70000\""},
        {{"--split", "a", "--level", "5.0"}, Mode::Error, "--level must be a whole number from 0 to 65535, not \"5.0\""},
        {{"--split", "a", "--level", "0x10"}, Mode::Error, "--level must be a whole number from 0 to 65535, not \"0x10\""},
        {{"--split", "a", "--pre-roll", "31"}, Mode::Error, "--pre-roll must be a number of seconds from 0 to 30, not \"31\""},
        {{"--split", "a", "--pre-roll", "nan"}, Mode::Error,
         "--pre-roll must be a number of seconds from 0 to 30, not \"nan\""},
        {{"--split", "a", "--pre-roll", "1,5"}, Mode::Error,
         "--pre-roll must be a number of seconds from 0 to 30, not \"1,5\""},
        {{"--split", "a", "--silence-timeout", "0"}, Mode::Error,
         "--silence-timeout must be a number of seconds from 1 to 600, not \"0\""},
        {{"--split", "a", "--minimum-sound", "-1"}, Mode::Error,
         "--minimum-sound must be a number of seconds from 0 to 60, not \"-1\""},
        {{"--split", "a", "--maximum-length", "1441"}, Mode::Error,
         "--maximum-length must be a number of minutes from 0 to 1440, not \"1441\""},
        {{"--split", "a", "--start", "yesterday"}, Mode::Error,
         "--start must be a local time as \"YYYY-MM-DD hh:mm:ss\", not \"yesterday\""},
        {{"--split", "a", "--start", "2026-02-30 10:00:00"}, Mode::Error,
         "--start must be a local time as \"YYYY-MM-DD hh:mm:ss\", not \"2026-02-30 10:00:00\""},
        {{"--split", "a", "--format", "mp3"}, Mode::Error, "--format must be wav or flac, not \"mp3\""},
    };
    for (const Case& c : cases) {
        std::string shown;
        // Wraps each argument in brackets so the failure trace shows empty values and spaces. For
        // example, {"--split="} is traced as " [--split=]".
        for (const std::string& argument : c.arguments) shown += " [" + argument + "]";
        SCOPED_TRACE(shown);
        const CommandLine line = parse(c.arguments);
        // Prints the parser's text beside a wrong mode, so a case refused by mistake shows its
        // message.
        EXPECT_EQ(line.mode, c.mode) << line.text;
        if (c.mode == Mode::Error) {
            EXPECT_EQ(line.text, c.text);
        }
    }
}

// What a split takes from its options; the ones left out stay unset (the
// stored settings fill them in), and the last of a repeated option counts.
TEST(CommandLineTest, aSplitTakesTheValuesOfItsOptionsInEveryWrittenForm) {
    // "--split" is given twice, and the later "in put.wav" must win. Values also come in several
    // forms here: with spaces and a plus sign, with "=", with no leading zero, and as "FLAC" in
    // capitals.
    const CommandLine line = parse({"--split", "first.wav", "--split=in put.wav", "--out", "/o", "--level", " +6300 ",
                                    "--pre-roll=.5", "--silence-timeout", "2.5", "--minimum-sound", "+1",
                                    "--maximum-length", "0.05", "--format", "FLAC", "--start", "2026-01-02 03:04:05",
                                    "-q"});
    ASSERT_EQ(line.mode, Mode::Split) << line.text;
    EXPECT_EQ(line.input, "in put.wav");
    EXPECT_EQ(line.out, "/o");
    // " +6300 " reads as 6300: the blanks around the number and its sign are accepted.
    EXPECT_EQ(line.level, 6300);
    EXPECT_EQ(line.preRoll, 0.5);
    EXPECT_EQ(line.silenceTimeout, 2.5);
    EXPECT_EQ(line.minimumSound, 1.0);
    EXPECT_EQ(line.maximumLength, 0.05);
    EXPECT_EQ(line.flac, true);
    EXPECT_TRUE(line.quiet);
    std::tm local{};
    // The expected start is built as a local time. tm_year is counted from 1900 (126 is 2026) and
    // tm_mon from 0 (January). tm_isdst = -1 lets mktime choose daylight saving for that date, so
    // the test passes in any time zone the machine uses.
    local.tm_year = 126;
    local.tm_mon = 0;
    local.tm_mday = 2;
    local.tm_hour = 3;
    local.tm_min = 4;
    local.tm_sec = 5;
    local.tm_isdst = -1;
    EXPECT_EQ(line.start, std::mktime(&local));

    const CommandLine bare = parse({"--split", "a.wav"});
    ASSERT_EQ(bare.mode, Mode::Split);
    // With only an input given, every other field reads as false or unset, so the stored settings
    // can fill them in.
    EXPECT_FALSE(bare.out || bare.level || bare.preRoll || bare.silenceTimeout || bare.minimumSound ||
                 bare.maximumLength || bare.start || bare.flac || bare.quiet);
    // An explicit "--format=wav" is not the same as leaving the format out: the expectation
    // compares the field against false, not against an unset value.
    EXPECT_EQ(parse({"--split", "a.wav", "--format=wav"}).flac, false);
    // Bytes that are no UTF-8 reach the file's name as they were given.
    EXPECT_EQ(parse({"--split", "caf\xe9.wav"}).input, "caf\xe9.wav");
}

// The help names every option with its value, each line fits a terminal of
// 80 columns, and the long descriptions go on under their own column.
TEST(CommandLineTest, theHelpNamesEveryOptionAndFitsEightyColumns) {
    const CommandLine line = parse({"--help"});
    ASSERT_EQ(line.mode, Mode::Help);
    // rfind with position 0 only matches at the very start, so the help must begin with the usage
    // line.
    EXPECT_EQ(line.text.rfind("Usage: sonivell [options]\n", 0), 0u) << line.text;
    for (const char* entry : {"  -h, --help ", "  --version ", "  --headless ", "  --split <IN.wav> ", "  --out <DIR> ",
                              "  --level <N> ", "  --pre-roll <S> ", "  --silence-timeout <S> ", "  --minimum-sound <S> ",
                              "  --maximum-length <M> ", "  --start <YYYY-MM-DD hh:mm:ss> ", "  --format <FORMAT> ",
                              "  -q, --quiet "}) {
        // The leading newline makes each entry start its own line. The trailing space keeps an
        // option from matching only as the start of a longer name.
        EXPECT_NE(line.text.find(std::string("\n") + entry), std::string::npos) << entry;
    }
    std::istringstream in(line.text);
    std::size_t descriptionColumn = 0;
    for (std::string text; std::getline(in, text);) {
        EXPECT_LE(text.size(), 80u) << text;
        // The column where "--split"'s description begins; its next line must line up with it.
        if (text.rfind("  --split ", 0) == 0) descriptionColumn = text.find("Replay");
    }
    ASSERT_GT(descriptionColumn, 0u);
    // "--split"'s description goes on on the next line, in the same column.
    const std::size_t next = line.text.find('\n', line.text.find("  --split ")) + 1;
    // The number of spaces that open the continuation line must equal the description's column.
    EXPECT_EQ(line.text.find_first_not_of(' ', next) - next, descriptionColumn);
#ifdef _WIN32
    EXPECT_NE(line.text.find("Ctrl-C"), std::string::npos);
#else
    EXPECT_NE(line.text.find("SIGTERM"), std::string::npos);
#endif
}

}  // namespace
