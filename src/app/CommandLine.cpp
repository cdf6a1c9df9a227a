/*
 * Turns the program's argument vector into a CommandLine that says which mode to run and, for
 * --split, which stored settings to override. One static option table drives both the help text
 * and the parser. parse() sorts the arguments into values per option, positional arguments,
 * unknown names and one fault. ParseCommandLine then checks these in a fixed order and converts
 * each --split value with wholeNumber, number, RecordingLimitValue, ParseLocalTime or lower. The
 * first problem found stops the checks and becomes a Mode::Error line with the message for the
 * user.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <system_error>

#include "monitor/RecordingLimits.h"

namespace sonivell {

namespace {

// One option of the command line: its names (a one-letter one takes one
// dash), the name of its value if it takes one, and its line in the help.
struct Option {
    // A one-letter name is written with one dash and a longer one with two; error messages use the
    // last name as the option's long spelling.
    std::vector<std::string> names;
    std::string description;
    // Empty for a flag. takesValue() treats a non-empty name as "this option needs a value", and
    // the help shows it as "<valueName>".
    std::string valueName;
};

// Each enumerator is the index of its option in options(), so this order must match the table
// exactly; parse() and ParseCommandLine index the table with these values.
enum OptionId {
    kHelp, kVersion, kHeadless, kSplit, kOut, kLevel, kPreRoll, kSilenceTimeout, kMinimumSound, kMaximumLength,
    kStart, kFormat, kQuiet
};

#ifdef _WIN32
// The --headless help ends with this platform's ways to stop a windowless run, and the --format
// help lists this platform's formats.
constexpr const char* kHeadlessEnd = "until Ctrl-C, Ctrl-Break, the console's close or taskkill.";
constexpr const char* kFormats = "With --split: wav; no FLAC on Windows (default: the stored format).";
#else
constexpr const char* kHeadlessEnd = "until SIGTERM, SIGINT or SIGHUP.";
constexpr const char* kFormats = "With --split: wav or flac (default: the stored format).";
#endif

// Built on the first call and shared after that; its order is the OptionId order and also the
// order of the help.
const std::vector<Option>& options() {
    static const std::vector<Option> table = {
        {{"h", "help"}, "Show this help and exit.", ""},
        {{"version"}, "Print the version and exit.", ""},
        {{"headless"},
         std::string("Monitor without a window with the stored device, line, threshold, folder, pre-roll, format, "
                     "silence timeout, minimum sound, maximum length and free space to keep, ") +
             kHeadlessEnd,
         ""},
        {{"split"},
         "Replay a recording (16-bit PCM WAV) through the trigger and write the recordings the program would have "
         "made of it, then exit.",
         "IN.wav"},
        {{"out"}, "With --split: the folder for the recordings (default: the stored folder).", "DIR"},
        {{"level"},
         "With --split: the threshold, 0 to 65535, as the window's slider (default: the stored \"Sound Level\").",
         "N"},
        {{"pre-roll"},
         "With --split: seconds of sound before the trigger a recording begins with, 0 to 30 (default: the stored "
         "pre-roll).",
         "S"},
        {{"silence-timeout"},
         "With --split: seconds of silence that end a recording, 1 to 600 (default: the stored \"Silence Timeout\", "
         "else 5).",
         "S"},
        {{"minimum-sound"},
         "With --split: recordings with less sound than this many seconds are deleted, 0 to 60; 0 keeps all "
         "(default: the stored \"Minimum Sound\").",
         "S"},
        {{"maximum-length"},
         "With --split: the longest file in minutes, 0 to 1440; a longer recording goes on in a new file; 0: no "
         "limit (default: the stored \"Maximum Length\").",
         "M"},
        {{"start"},
         "With --split: the local time the recording began (default: its modification time less its length).",
         "YYYY-MM-DD hh:mm:ss"},
        {{"format"}, kFormats, "FORMAT"},
        {{"q", "quiet"}, "With --split: print nothing but errors.", ""},
    };
    return table;
}

// A blank is a space or any of '\t' through '\r' (tab, newline, vertical tab, form feed, carriage
// return), independent of the C locale.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One help entry: the names in a column of `width`, the description wrapped
// to end before column 80 at the last blank that fits.
std::string helpEntry(const std::string& names, std::size_t width, const std::string& description) {
    std::string text;
    std::size_t nameAt = 0;
    // Hands out the names column one chunk of `width` characters per output line, padded with
    // spaces. Names longer than the column go on over the following lines, and once they are used
    // up each call gives only spaces.
    const auto nextNames = [&] {
        // std::min keeps substr from throwing once nameAt has passed the end of the names.
        std::string part = names.substr(std::min(nameAt, names.size()), width);
        nameAt += part.size();
        part.resize(std::max(part.size(), width), ' ');
        return part;
    };
    // Room for the description: two leading spaces, the names column and one separating space come
    // off 79 columns. With the table's width of 30 this leaves 46 characters.
    const std::size_t max = 79 - (2 + width + 1);
    std::size_t lineStart = 0;
    std::size_t column = 0;
    std::ptrdiff_t lastBlank = -1;
    const std::size_t length = description.size();
    for (std::size_t i = 0; i < length; ++i) {
        ++column;
        if (isBlank(description[i])) lastBlank = static_cast<std::ptrdiff_t>(i);
        std::size_t breakAt = std::string::npos;
        std::size_t nextStart = 0;
        // Three ways a line ends. Past the room with a blank seen, it breaks at that blank and
        // drops it. On reaching the room with no blank, or at the description's last character, it
        // cuts just after the current character. At an embedded newline, it cuts before it and
        // drops it.
        if (column > max && lastBlank != -1) {
            breakAt = static_cast<std::size_t>(lastBlank);
            nextStart = breakAt + 1;
        } else if ((column > max - 1 && lastBlank == -1) || i == length - 1) {
            breakAt = i + 1;
            nextStart = breakAt;
        } else if (description[i] == '\n') {
            breakAt = i;
            nextStart = i + 1;
        }
        if (breakAt == std::string::npos) continue;
        // Each output line pairs the next chunk of names with one piece of the description, so the
        // name chunks become blank padding once the names run out.
        text += "  " + nextNames() + " " + description.substr(lineStart, breakAt - lineStart) + "\n";
        column = 0;
        lastBlank = -1;
        lineStart = nextStart;
        // One leading blank of the next piece is dropped, so a continued line does not start with
        // a space.
        if (lineStart < length && isBlank(description[lineStart])) ++lineStart;
        // As Qt's help did: the loop's step passes over the new line's first character.
        i = lineStart;
    }
    while (nameAt < names.size()) text += "  " + names.substr(nameAt, width) + "\n", nameAt += width;
    return text;
}

std::string helpText() {
    std::string text = "Usage: sonivell [options]\nSonivell, a sound-activated recorder. Without options it opens its "
                       "window.\n\nOptions:\n";
    std::vector<std::string> names;
    std::size_t longest = 0;
    for (const Option& option : options()) {
        std::string line;
        // Example: {"h","help"} with no value gives "-h, --help, ", and the resize below strips
        // the last ", "; {"split"} with "IN.wav" gives "--split <IN.wav>".
        for (const std::string& name : option.names) line += (name.size() == 1 ? "-" : "--") + name + ", ";
        // Every option in the table has at least one name, so the line always ends in ", " to
        // remove.
        line.resize(line.size() - 2);
        if (!option.valueName.empty()) line += " <" + option.valueName + ">";
        longest = std::max(longest, line.size());
        names.push_back(std::move(line));
    }
    // The names column is one wider than the longest names string, capped at 50. The table's
    // longest is "--start <YYYY-MM-DD hh:mm:ss>" at 29 characters, so the width is 30.
    const std::size_t width = std::min<std::size_t>(50, longest + 1);
    // names and options() share their order, so index i pairs each names string with its own
    // description.
    for (std::size_t i = 0; i < names.size(); ++i) text += helpEntry(names[i], width, options()[i].description);
    return text;
}

// Builds the Error-mode result; every other field keeps its default.
CommandLine error(std::string text) {
    CommandLine line;
    line.mode = CommandLine::Mode::Error;
    line.text = std::move(text);
    return line;
}

// What the arguments set, as GNU-style options: "--name value" and
// "--name=value"; one-letter options may be joined ("-qh"); "--" ends the
// options; "-" alone is an argument. It reads on past a fault and tells the
// last, else every unknown name.
struct Parsed {
    // A map keyed by id lets isSet test presence. Keeping every value in order lets value() return
    // the last one when an option repeats, so "--level 5 --level 7" gives "7".
    std::map<int, std::vector<std::string>> values;  // by OptionId; a flag holds one empty value per use
    std::vector<std::string> positional;
    // Only one fault is kept: each new one overwrites the one before.
    std::string fault;
    std::vector<std::string> unknown;

    bool isSet(int id) const { return values.count(id) != 0; }
    // The last value given.
    std::string value(int id) const {
        const auto it = values.find(id);
        // A flag's values are empty strings, so value() of a flag is empty too.
        return it == values.end() || it->second.empty() ? std::string() : it->second.back();
    }
    // Callers use this only when fault or unknown is non-empty, and a fault wins over unknown
    // names. Example: unknown {"x","y"} gives "Unknown options: x, y.".
    std::string errorText() const {
        if (!fault.empty()) return fault;
        if (unknown.size() == 1) return "Unknown option '" + unknown.front() + "'.";
        std::string list;
        for (const std::string& name : unknown) list += (list.empty() ? "" : ", ") + name;
        return "Unknown options: " + list + ".";
    }
};

// Matches the bare name, without dashes, exactly (no abbreviations), and returns the table index,
// which equals the OptionId; -1 when no option has that name.
int optionNamed(const std::string& name) {
    for (std::size_t i = 0; i < options().size(); ++i) {
        const auto& names = options()[i].names;
        if (std::find(names.begin(), names.end(), name) != names.end()) return static_cast<int>(i);
    }
    return -1;
}

bool takesValue(int id) { return !options()[static_cast<std::size_t>(id)].valueName.empty(); }

Parsed parse(const std::vector<std::string>& arguments) {
    Parsed parsed;
    bool onlyArguments = false;
    // Records every unknown name and lets the loop carry on, so all of them can be listed
    // together.
    const auto found = [&](const std::string& name) {
        const int id = optionNamed(name);
        if (id < 0) parsed.unknown.push_back(name);
        return id;
    };
    // The value of option `id` met in `argument`: after its '=', else the
    // next argument. A flag takes none.
    const auto takeValue = [&](int id, const std::string& argument, std::size_t& next) {
        // For a flag, an '=' is a fault: "--quiet=1" gives "Unexpected value after '--quiet'.". An
        // option that takes a value and has no '=' consumes the next argument whatever it is, so
        // "--out --quiet" sets the folder to "--quiet".
        const std::size_t assign = argument.find('=');
        if (!takesValue(id)) {
            if (assign != std::string::npos) parsed.fault = "Unexpected value after '" + argument.substr(0, assign) + "'.";
        } else if (assign != std::string::npos) {
            parsed.values[id].push_back(argument.substr(assign + 1));
        } else if (next < arguments.size()) {
            parsed.values[id].push_back(arguments[next++]);
        } else {
            parsed.fault = "Missing value after '" + argument + "'.";
        }
    };
    // Index 0 is the program's own path and is skipped. next is advanced here and also by
    // takeValue when it consumes a value.
    for (std::size_t next = 1; next < arguments.size();) {
        const std::string& argument = arguments[next++];
        // Anything not starting with '-' is positional, as are a lone "-", an empty argument and
        // everything after "--".
        if (onlyArguments || argument.size() < 2 || argument[0] != '-') {
            parsed.positional.push_back(argument);
        } else if (argument == "--") {
            onlyArguments = true;
        } else if (argument[1] == '-') {
            // With no '=', find returns npos, and npos - 2 as a length reaches the end of the
            // string. With "--level=3" the name is "level".
            const int id = found(argument.substr(2, argument.find('=') - 2));
            if (id < 0) continue;
            // The empty entry marks the flag as used once; takeValue then only checks that no '='
            // value is attached.
            if (!takesValue(id)) parsed.values[id].emplace_back();
            takeValue(id, argument, next);
        } else {
            // Joined one-letter options; one that takes a value takes the
            // rest of the argument, else the next one.
            int last = -1;
            bool valueFound = false;
            // Example: "-qh" sets q and h. Both are flags, so the loop runs to the end, and the
            // final takeValue finds no '=' and does nothing. A '=' after a flag letter stops the
            // loop so that takeValue reports the unexpected value.
            for (std::size_t at = 1; at < argument.size(); ++at) {
                last = found(argument.substr(at, 1));
                if (last < 0) continue;
                if (takesValue(last)) {
                    // The value may be joined to the letter, as "-xVALUE" or "-x=VALUE" (the '='
                    // is skipped). With the letter last in the argument, takeValue below takes the
                    // next argument.
                    if (at + 1 < argument.size()) {
                        if (argument[at + 1] == '=') ++at;
                        parsed.values[last].push_back(argument.substr(at + 1));
                        valueFound = true;
                    }
                    break;
                }
                parsed.values[last].emplace_back();
                if (at + 1 < argument.size() && argument[at + 1] == '=') break;
            }
            // last is -1 when the final letter read was unknown, and then nothing more is taken.
            if (!valueFound && last >= 0) takeValue(last, argument, next);
        }
    }
    return parsed;
}

// A whole number written in decimal, blanks around it and a sign allowed.
std::optional<int> wholeNumber(const std::string& text) {
    std::size_t first = 0, last = text.size();
    while (first < last && isBlank(text[first])) ++first;
    while (last > first && isBlank(text[last - 1])) --last;
    // std::from_chars rejects a leading '+', so it is skipped here, but only when something
    // follows and that is not '-'. "+42" reads as 42, while "+" and "+-3" stay unreadable.
    if (first < last && text[first] == '+' && last - first > 1 && text[first + 1] != '-') ++first;
    int value = 0;
    const auto [end, fault] = std::from_chars(text.data() + first, text.data() + last, value);
    // Rejected: text empty after trimming, a number out of int range (from_chars reports
    // result_out_of_range), or trailing characters as in "12abc".
    if (first == last || fault != std::errc() || end != text.data() + last) return std::nullopt;
    return value;
}

// A decimal number, blanks around it and a sign allowed.
std::optional<double> number(const std::string& text) {
    std::size_t first = 0, last = text.size();
    while (first < last && isBlank(text[first])) ++first;
    while (last > first && isBlank(text[last - 1])) --last;
    if (first < last && text[first] == '+' && last - first > 1 && text[first + 1] != '-') ++first;
    double value = 0;
    // general accepts both fixed and scientific forms, so "1.5e1" reads as 15. from_chars also
    // accepts "inf" and "nan", which callers must reject themselves.
    const auto [end, fault] = std::from_chars(text.data() + first, text.data() + last, value, std::chars_format::general);
    if (first == last || fault != std::errc() || end != text.data() + last) return std::nullopt;
    return value;
}

// ASCII-only case folding, unaffected by the C locale, used to compare --format values.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace
std::optional<std::time_t> ParseLocalTime(const std::string& text) {
    std::tm t{};
    char rest = 0;
    // The trailing %c makes sscanf return 7 when anything follows the seconds, so requiring
    // exactly 6 rejects trailing text.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                    &t.tm_sec, &rest) != 6) {
        return std::nullopt;
    }
    // The asked year, month and day are kept before the struct moves to mktime's base of 1900 and
    // zero-based months, so they can be compared after mktime normalizes the fields.
    const int year = t.tm_year, month = t.tm_mon, day = t.tm_mday;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    // -1 lets mktime decide whether daylight-saving time applies at that local time.
    t.tm_isdst = -1;
    const std::tm asked = t;
    // mktime rewrites t in place with the normalized fields, and the checks below compare those
    // fields with what was asked.
    const std::time_t when = std::mktime(&t);
    // mktime moves 31 April to 1 May: only real dates and times count.
    if (when == static_cast<std::time_t>(-1) || t.tm_year != asked.tm_year || t.tm_mon != month - 1 || t.tm_mday != day ||
        asked.tm_hour > 23 || asked.tm_min > 59 || asked.tm_sec > 59 || year < 1970) {
        return std::nullopt;
    }
    return when;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    const Parsed parsed = parse(arguments);
    // A parse fault or any unknown name ends the run before --help is looked at, so "--help
    // --bogus" gives an error, not the help.
    if (!parsed.fault.empty() || !parsed.unknown.empty()) return error(parsed.errorText());

    CommandLine line;
    // Help wins over every other option and version comes next; neither of them rejects positional
    // arguments or --split options.
    if (parsed.isSet(kHelp)) {
        line.mode = CommandLine::Mode::Help;
        line.text = helpText();
        return line;
    }
    if (parsed.isSet(kVersion)) {
        line.mode = CommandLine::Mode::Version;
        return line;
    }
    // Only the first stray argument is named in the message.
    if (!parsed.positional.empty()) return error("Unexpected argument: " + parsed.positional.front());
    const bool splitting = parsed.isSet(kSplit);
    for (const int option :
         {kOut, kLevel, kPreRoll, kSilenceTimeout, kMinimumSound, kMaximumLength, kStart, kFormat, kQuiet}) {
        // Any --split option given without --split is an error that names its long form: "-q"
        // alone gives "--quiet belongs to --split".
        if (!splitting && parsed.isSet(option)) {
            return error("--" + options()[static_cast<std::size_t>(option)].names.back() + " belongs to --split");
        }
    }
    if (splitting && parsed.isSet(kHeadless)) return error("--split and --headless exclude each other");
    if (parsed.isSet(kHeadless)) {
        line.mode = CommandLine::Mode::Headless;
        return line;
    }
    // With no mode option, the result is the default Window mode with every optional field unset.
    if (!splitting) return line;

    line.mode = CommandLine::Mode::Split;
    // The last --split value is used; "--split=" gives an empty name and the error below.
    line.input = parsed.value(kSplit);
    if (line.input.empty()) return error("--split needs a file");
    line.quiet = parsed.isSet(kQuiet);
    if (parsed.isSet(kOut)) {
        line.out = parsed.value(kOut);
        // "--out=" is rejected, while an --out not given leaves out unset, so the stored folder is
        // used.
        if (line.out->empty()) return error("--out needs a folder");
    }
    if (parsed.isSet(kLevel)) {
        const std::string text = parsed.value(kLevel);
        const std::optional<int> value = wholeNumber(text);
        if (!value || *value < 0 || *value > 65535) {
            return error("--level must be a whole number from 0 to 65535, not \"" + text + "\"");
        }
        line.level = *value;
    }
    if (parsed.isSet(kPreRoll)) {
        const std::string text = parsed.value(kPreRoll);
        const std::optional<double> value = number(text);
        // std::isfinite rejects "inf" and "nan" from from_chars. A NaN would otherwise pass both
        // range comparisons.
        if (!value || !std::isfinite(*value) || *value < 0 || *value > 30) {
            return error("--pre-roll must be a number of seconds from 0 to 30, not \"" + text + "\"");
        }
        line.preRoll = *value;
    }
    // Each row ties an option to its limit and, through a reference, to the CommandLine field it
    // fills, so one loop converts and stores all three.
    const struct {
        int option;
        const RecordingLimit& limit;
        std::optional<double>& value;
    } limits[] = {{kSilenceTimeout, kSilenceTimeoutLimit, line.silenceTimeout},
                  {kMinimumSound, kMinimumSoundLimit, line.minimumSound},
                  {kMaximumLength, kMaximumLengthLimit, line.maximumLength}};
    for (const auto& limit : limits) {
        if (!parsed.isSet(limit.option)) continue;
        const std::string text = parsed.value(limit.option);
        try {
            // RecordingLimitValue reports unusable text by throwing. Any std::exception becomes a
            // message built from the limit's own unit and range.
            limit.value = RecordingLimitValue(limit.limit, text);
        } catch (const std::exception&) {
            char range[64];
            // %g prints whole-number bounds without decimals, so a low of 1 and a high of 600 read
            // "1 to 600".
            std::snprintf(range, sizeof range, "%g to %g", limit.limit.low, limit.limit.high);
            return error("--" + options()[static_cast<std::size_t>(limit.option)].names.back() + " must be a number of " +
                         std::string(limit.limit.unit) + " from " + range + ", not \"" + text + "\"");
        }
    }
    if (parsed.isSet(kStart)) {
        const std::string text = parsed.value(kStart);
        line.start = ParseLocalTime(text);
        if (!line.start) return error("--start must be a local time as \"YYYY-MM-DD hh:mm:ss\", not \"" + text + "\"");
    }
    if (parsed.isSet(kFormat)) {
        const std::string text = parsed.value(kFormat);
        const std::string value = lower(text);
        // Case does not matter ("FLAC" is accepted), and the message quotes the text as it was
        // given.
        if (value != "wav" && value != "flac") return error("--format must be wav or flac, not \"" + text + "\"");
        // An accepted format always sets flac, so "wav" gives false rather than unset and
        // overrides a stored FLAC format.
        line.flac = value == "flac";
    }
    return line;
}

}  // namespace sonivell
