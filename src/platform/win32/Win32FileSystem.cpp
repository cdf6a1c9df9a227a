/*
 * Answers path questions by converting UTF-8 paths to UTF-16 and asking the Win32 file calls. A
 * path that cannot be converted, or is empty, is treated like one that does not exist.
 * attributesOf is the shared lookup behind isDirectory, modificationTime and the check in
 * removeFile. Listings hold only plain files, sorted. The program's own path is found by growing a
 * buffer until GetModuleFileNameW fits.
 */
#include "platform/win32/Win32FileSystem.h"

#include <algorithm>

#include "platform/win32/WideText.h"

#include <windows.h>

namespace sonivell::platform::win32 {

namespace {

// Attributes of a path; nullopt when it cannot be asked.
std::optional<WIN32_FILE_ATTRIBUTE_DATA> attributesOf(const std::string& path) {
    const auto wide = toWide(path);
    if (!wide || wide->empty()) return std::nullopt;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide->c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    return data;
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// FILETIME counts 100 ns steps from 1601-01-01; time_t seconds from 1970.
std::time_t toTimeT(const FILETIME& time) {
    constexpr std::uint64_t kStepsPerSecond = 10'000'000;
    constexpr std::uint64_t k1601To1970 = 11'644'473'600ULL;
    const std::uint64_t steps = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // Example: 116444736000000000 steps divide to 11644473600 seconds, and minus the offset that
    // is 0, the start of 1970; steps below a second are dropped.
    return static_cast<std::time_t>(static_cast<std::int64_t>(steps / kStepsPerSecond) -
                                    static_cast<std::int64_t>(k1601To1970));
}

}  // namespace

bool Win32FileSystem::isDirectory(const std::string& path) const {
    const auto data = attributesOf(path);
    return data && (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<std::string> Win32FileSystem::filesInFolder(const std::string& folder) const {
    std::vector<std::string> names;
    auto pattern = toWide(folder);
    if (!pattern || pattern->empty()) return names;
    // A separator is added only when it is missing: "C:\music" becomes "C:\music\*", while "C:\"
    // becomes "C:\*".
    if (!isSeparator(pattern->back())) *pattern += L'\\';
    *pattern += L'*';
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
        // Folders, links and devices are skipped, and "." and ".." go out with the folders.
        if ((entry.dwFileAttributes & kNotAFile) == 0) names.push_back(toUtf8(entry.cFileName));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    // Sorted by std::string comparison of the UTF-8 names, so the order does not depend on the
    // order the system returned them in.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::time_t> Win32FileSystem::modificationTime(const std::string& path) const {
    const auto data = attributesOf(path);
    if (!data) return std::nullopt;
    return toTimeT(data->ftLastWriteTime);
}

std::string Win32FileSystem::executablePath() const {
    // Long paths need more than MAX_PATH: grow until the name fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // A failure gives an empty string, which programFolder turns into ".".
        if (n == 0) return {};
        if (n < buffer.size()) return toUtf8(std::wstring_view(buffer.data(), n));
        if (buffer.size() >= 32768) return {};
        // A result equal to the buffer size means the name was cut off. The buffer then doubles
        // from 260 to 520 and so on, and the call gives up once a buffer of at least 32768
        // characters was still too small.
        buffer.resize(buffer.size() * 2);
    }
}

std::string Win32FileSystem::programFolder() const {
    const std::string exe = executablePath();
    const auto cut = exe.find_last_of("\\/");
    // No separator at all, as with an empty path, falls back to the current folder.
    if (cut == std::string::npos) return ".";
    // "C:\sonivell.exe" lives in "C:\".
    if (cut == 2 && exe[1] == ':') return exe.substr(0, 3);
    // Example: "C:\Apps\sonivell.exe" gives "C:\Apps".
    return exe.substr(0, cut);
}

std::optional<std::uint64_t> Win32FileSystem::freeBytes(const std::string& path) const {
    const auto wide = toWide(path);
    if (!wide || wide->empty()) return std::nullopt;
    // What this user may write: quotas count, the whole disk's free space not.
    ULARGE_INTEGER forCaller{};
    if (!GetDiskFreeSpaceExW(wide->c_str(), &forCaller, nullptr, nullptr)) return std::nullopt;
    return forCaller.QuadPart;
}

bool Win32FileSystem::removeFile(const std::string& path) {
    // Only a regular file is ever meant: never a folder or a link.
    const auto data = attributesOf(path);
    if (!data || (data->dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return false;
    const auto wide = toWide(path);
    // A path that fails toWide has already failed attributesOf above, so wide holds a value here.
    return DeleteFileW(wide->c_str()) != 0;
}

}  // namespace sonivell::platform::win32
