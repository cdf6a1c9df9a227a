#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <exception>

#include "monitor/RecordingLimits.h"

namespace sonivell {

namespace {

QString qs(const std::string& text) { return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())); }

CommandLine error(std::string text) {
    CommandLine line;
    line.mode = CommandLine::Mode::Error;
    line.text = std::move(text);
    return line;
}

}  // namespace

std::optional<std::time_t> ParseLocalTime(const std::string& text) {
    std::tm t{};
    char rest = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                    &t.tm_sec, &rest) != 6) {
        return std::nullopt;
    }
    const int year = t.tm_year, month = t.tm_mon, day = t.tm_mday;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    t.tm_isdst = -1;
    const std::tm asked = t;
    const std::time_t when = std::mktime(&t);
    // mktime moves 31 April to 1 May: only real dates and times count.
    if (when == static_cast<std::time_t>(-1) || t.tm_year != asked.tm_year || t.tm_mon != month - 1 || t.tm_mday != day ||
        asked.tm_hour > 23 || asked.tm_min > 59 || asked.tm_sec > 59 || year < 1970) {
        return std::nullopt;
    }
    return when;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Sonivell, a sound-activated recorder. Without options it opens its window.");
    const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
    const QCommandLineOption version("version", "Print the version and exit.");
    const QCommandLineOption headless("headless",
                                      "Monitor without a window with the stored device, line, threshold, folder, "
                                      "pre-roll, format, silence timeout, minimum sound, maximum length and free space to "
                                      "keep, until SIGTERM, SIGINT or SIGHUP.");
    const QCommandLineOption split("split",
                                   "Replay a recording (16-bit PCM WAV) through the trigger and write the "
                                   "recordings the program would have made of it, then exit.",
                                   "IN.wav");
    const QCommandLineOption out("out", "With --split: the folder for the recordings (default: the stored folder).",
                                 "DIR");
    const QCommandLineOption level("level",
                                   "With --split: the threshold, 0 to 65535, as the window's slider (default: the "
                                   "stored \"Sound Level\").",
                                   "N");
    const QCommandLineOption preRoll("pre-roll",
                                     "With --split: seconds of sound before the trigger a recording begins with, 0 "
                                     "to 30 (default: the stored pre-roll).",
                                     "S");
    const QCommandLineOption silenceTimeout("silence-timeout",
                                            "With --split: seconds of silence that end a recording, 1 to 600 "
                                            "(default: the stored \"Silence Timeout\", else 5).",
                                            "S");
    const QCommandLineOption minimumSound("minimum-sound",
                                          "With --split: recordings with less sound than this many seconds are "
                                          "deleted, 0 to 60; 0 keeps all (default: the stored \"Minimum Sound\").",
                                          "S");
    const QCommandLineOption maximumLength("maximum-length",
                                           "With --split: the longest file in minutes, 0 to 1440; a longer recording "
                                           "goes on in a new file; 0: no limit (default: the stored \"Maximum "
                                           "Length\").",
                                           "M");
    const QCommandLineOption start("start",
                                   "With --split: the local time the recording began (default: its modification "
                                   "time less its length).",
                                   "YYYY-MM-DD hh:mm:ss");
    const QCommandLineOption format("format", "With --split: wav or flac (default: the stored format).", "FORMAT");
    const QCommandLineOption quiet({"q", "quiet"}, "With --split: print nothing but errors.");
    parser.addOptions({help, version, headless, split, out, level, preRoll, silenceTimeout, minimumSound, maximumLength,
                       start, format, quiet});

    QStringList list;
    for (const std::string& argument : arguments) list << qs(argument);
    if (list.isEmpty()) list << "sonivell";
    if (!parser.parse(list)) return error(parser.errorText().toStdString());

    CommandLine line;
    if (parser.isSet(help)) {
        line.mode = CommandLine::Mode::Help;
        // No application object exists yet to name the program.
        line.text = parser.helpText().replace("<executable_name>", "sonivell").toStdString();
        return line;
    }
    if (parser.isSet(version)) {
        line.mode = CommandLine::Mode::Version;
        return line;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return error("Unexpected argument: " + parser.positionalArguments().first().toStdString());
    }
    const bool splitting = parser.isSet(split);
    for (const QCommandLineOption* option :
         {&out, &level, &preRoll, &silenceTimeout, &minimumSound, &maximumLength, &start, &format, &quiet}) {
        if (!splitting && parser.isSet(*option)) {
            return error("--" + option->names().last().toStdString() + " belongs to --split");
        }
    }
    if (splitting && parser.isSet(headless)) return error("--split and --headless exclude each other");
    if (parser.isSet(headless)) {
        line.mode = CommandLine::Mode::Headless;
        return line;
    }
    if (!splitting) return line;

    line.mode = CommandLine::Mode::Split;
    line.input = parser.value(split).toStdString();
    if (line.input.empty()) return error("--split needs a file");
    line.quiet = parser.isSet(quiet);
    if (parser.isSet(out)) {
        line.out = parser.value(out).toStdString();
        if (line.out->empty()) return error("--out needs a folder");
    }
    if (parser.isSet(level)) {
        bool ok = false;
        const int value = parser.value(level).toInt(&ok);
        if (!ok || value < 0 || value > 65535) {
            return error("--level must be a whole number from 0 to 65535, not \"" + parser.value(level).toStdString() + "\"");
        }
        line.level = value;
    }
    if (parser.isSet(preRoll)) {
        bool ok = false;
        const double value = parser.value(preRoll).toDouble(&ok);
        if (!ok || !std::isfinite(value) || value < 0 || value > 30) {
            return error("--pre-roll must be a number of seconds from 0 to 30, not \"" +
                         parser.value(preRoll).toStdString() + "\"");
        }
        line.preRoll = value;
    }
    const struct {
        const QCommandLineOption& option;
        const RecordingLimit& limit;
        std::optional<double>& value;
    } limits[] = {{silenceTimeout, kSilenceTimeoutLimit, line.silenceTimeout},
                  {minimumSound, kMinimumSoundLimit, line.minimumSound},
                  {maximumLength, kMaximumLengthLimit, line.maximumLength}};
    for (const auto& limit : limits) {
        if (!parser.isSet(limit.option)) continue;
        const std::string text = parser.value(limit.option).toStdString();
        try {
            limit.value = RecordingLimitValue(limit.limit, text);
        } catch (const std::exception&) {
            char range[64];
            std::snprintf(range, sizeof range, "%g to %g", limit.limit.low, limit.limit.high);
            return error("--" + limit.option.names().last().toStdString() + " must be a number of " +
                         std::string(limit.limit.unit) + " from " + range + ", not \"" + text + "\"");
        }
    }
    if (parser.isSet(start)) {
        line.start = ParseLocalTime(parser.value(start).toStdString());
        if (!line.start) {
            return error("--start must be a local time as \"YYYY-MM-DD hh:mm:ss\", not \"" +
                         parser.value(start).toStdString() + "\"");
        }
    }
    if (parser.isSet(format)) {
        const QString value = parser.value(format).toLower();
        if (value != "wav" && value != "flac") {
            return error("--format must be wav or flac, not \"" + parser.value(format).toStdString() + "\"");
        }
        line.flac = value == "flac";
    }
    return line;
}

}  // namespace sonivell
