/*
 * Builds the file name of a new recording from a local time and reads such names back into a key
 * that sorts recordings in the order they were made. RecordingPath puts the folder, "Recorded_",
 * the time stamp and the extension together; RecordingNameKey takes apart only names of exactly
 * that form; OldestRecordingsFirst keeps the names that have a key and sorts them by it.
 */
#include "monitor/OutputPath.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace sonivell {

std::string RecordingTimeStamp(const std::tm& t) {
    char text[32];
    // tm_mon counts from 0 and tm_year from 1900, and each field is reduced modulo 100 so it
    // prints as two digits; 6 Dec 2026 09:15:30 (tm_year 126) gives "12-06-26 091530".
    std::snprintf(text, sizeof text, "%02d-%02d-%02d %02d%02d%02d", (t.tm_mon + 1) % 100, t.tm_mday % 100,
                  t.tm_year % 100, t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
    return text;
}

std::string RecordingPath(const std::string& folder, const std::tm& localTime, const std::string& extension) {
    std::string path = folder;
    // Only '/' counts as a separator here.
    if (!path.empty() && path.back() != '/') path += '/';
    return path + "Recorded_" + RecordingTimeStamp(localTime) + "." + extension;
}

namespace {

// Two digits at pos; -1 when they are not.
int twoDigits(std::string_view text, std::size_t pos) {
    if (pos + 2 > text.size() || text[pos] < '0' || text[pos] > '9' || text[pos + 1] < '0' || text[pos + 1] > '9')
        return -1;
    return (text[pos] - '0') * 10 + (text[pos + 1] - '0');
}

}  // namespace

std::optional<std::array<int, 7>> RecordingNameKey(const std::string& name) {
    constexpr std::string_view kPrefix = "Recorded_";
    std::string_view rest(name);
    if (rest.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    rest.remove_prefix(kPrefix.size());
    // "mm-dd-yy hhnnss"
    if (rest.size() < 15 || rest[2] != '-' || rest[5] != '-' || rest[8] != ' ') return std::nullopt;
    const int month = twoDigits(rest, 0);
    const int day = twoDigits(rest, 3);
    const int year = twoDigits(rest, 6);
    const int hour = twoDigits(rest, 9);
    const int minute = twoDigits(rest, 11);
    const int second = twoDigits(rest, 13);
    // The day is not checked against the month; a second of 60 is accepted.
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60) {
        return std::nullopt;
    }
    rest.remove_prefix(15);
    int number = 1;
    // The number must be 2 or more, with 1 to 6 digits and no leading zero, so " (12)" gives 12
    // and " (01)" is rejected; with no ')' the digits are empty and the name is rejected.
    if (rest.substr(0, 2) == " (") {
        const auto close = rest.find(')');
        const std::string_view digits = rest.substr(2, close == std::string_view::npos ? 0 : close - 2);
        if (digits.empty() || digits.size() > 6 || digits[0] == '0' ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        number = std::stoi(std::string(digits));
        if (number < 2) return std::nullopt;
        rest.remove_prefix(close + 1);
    }
    // Whatever follows must be exactly one of these, in lower case.
    if (rest != ".wav" && rest != ".flac") return std::nullopt;
    return std::array<int, 7>{year, month, day, hour, minute, second, number};
}

std::vector<std::string> OldestRecordingsFirst(const std::vector<std::string>& names) {
    std::vector<std::pair<std::array<int, 7>, std::string>> ours;
    for (const std::string& name : names) {
        if (const auto key = RecordingNameKey(name)) ours.emplace_back(*key, name);
    }
    // Pairs compare by key first, and the key starts with the year, so they sort by time and then
    // by number; the name decides only between equal keys, such as a .wav and a .flac with the
    // same stamp.
    std::sort(ours.begin(), ours.end());
    std::vector<std::string> result;
    result.reserve(ours.size());
    for (auto& [key, name] : ours) result.push_back(std::move(name));
    return result;
}

}  // namespace sonivell
