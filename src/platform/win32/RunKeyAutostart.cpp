/*
 * Manages program entries under a Run key in the machine or current-user registry hive, plus a
 * StartupApproved value that masks an entry. Entries are written only for the current user, as the
 * program path in quotes, and reading strips those quotes again. Removing a user entry also
 * removes its mask, while masking removes the entry and then writes a disabled record. Every name
 * passes plainName before any key is touched.
 */
#include "platform/win32/RunKeyAutostart.h"

#include <vector>

#include "platform/win32/Handles.h"
#include "platform/win32/WideText.h"

#include <windows.h>

namespace sonivell::platform::win32 {

namespace {

HKEY hive(Autostart::Scope scope) { return scope == Autostart::Scope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// An entry's name is one name, as the interface promises everywhere.
bool plainName(const std::string& name) {
    // Refuses empty names, names starting with a dot, names containing either slash, and names
    // that do not convert to wide text.
    return !name.empty() && name.front() != '.' && name.find_first_of("/\\") == std::string::npos &&
           toWide(name).has_value();
}

// The key opened (or made, for writing); empty when it cannot be.
UniqueKey openKey(HKEY root, const std::string& path, bool write) {
    const auto wide = toWide(path);
    if (!wide) return {};
    HKEY key = nullptr;
    // Writing creates the key if it is absent, with rights to set and query; reading opens it with
    // query rights only.
    const LONG result = write ? RegCreateKeyExW(root, wide->c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                                                nullptr, &key, nullptr)
                              : RegOpenKeyExW(root, wide->c_str(), 0, KEY_QUERY_VALUE, &key);
    return UniqueKey(result == ERROR_SUCCESS ? key : nullptr);
}

bool hasValue(HKEY root, const std::string& path, const std::string& name) {
    const UniqueKey key = openKey(root, path, false);
    return key && RegQueryValueExW(static_cast<HKEY>(key.get()), toWide(name)->c_str(), nullptr, nullptr, nullptr,
                                   nullptr) == ERROR_SUCCESS;
}

// Deletes a value; true when none of that name is left. Asked first, since
// a normal user may read HKLM's Run key but not open it for changes.
bool deleteValue(HKEY root, const std::string& path, const std::string& name) {
    if (!hasValue(root, path, name)) return true;
    const auto wide = toWide(path);
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExW(root, wide->c_str(), 0, KEY_SET_VALUE, &key);
    // The key vanishing after the check counts as success.
    if (opened == ERROR_FILE_NOT_FOUND) return true;
    if (opened != ERROR_SUCCESS) return false;
    const UniqueKey owned(key);
    const LONG result = RegDeleteValueW(key, toWide(name)->c_str());
    // A value that is already gone counts as deleted.
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

}  // namespace

// keyRoot is a path below the hive; the Run key and its StartupApproved counterpart both sit under
// it.
RunKeyAutostart::RunKeyAutostart(std::string keyRoot)
    : runKey_(keyRoot + "\\Run"), approvedKey_(keyRoot + "\\Explorer\\StartupApproved\\Run") {}

std::optional<std::string> RunKeyAutostart::programPath(Scope scope, const std::string& name) const {
    if (!plainName(name)) return std::nullopt;
    const UniqueKey key = openKey(hive(scope), runKey_, false);
    if (!key) return std::nullopt;
    const std::wstring valueName = *toWide(name);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(static_cast<HKEY>(key.get()), valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    // One extra zeroed character keeps the text terminated even when the stored data lacks a
    // terminator.
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    if (RegQueryValueExW(static_cast<HKEY>(key.get()), valueName.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::string command = toUtf8(data.data());
    // A quoted command gives the text inside the first pair of quotes, so "C:\App\a.exe" /min
    // gives C:\App\a.exe. An unquoted command is returned whole, arguments included.
    if (command.size() >= 2 && command.front() == '"') {
        const auto close = command.find('"', 1);
        if (close != std::string::npos) return command.substr(1, close - 1);
    }
    return command;
}

// Enabled means a readable string value of that name exists under the Run key.
bool RunKeyAutostart::isEnabled(Scope scope, const std::string& name) { return programPath(scope, name).has_value(); }

// Only the current user's hive is written: machine scope is refused, as are empty paths.
bool RunKeyAutostart::enable(Scope scope, const std::string& name, const std::string& programPath) {
    // A quote inside the path would end the quoted program early.
    if (scope == Scope::Machine || !plainName(name) || programPath.empty() ||
        programPath.find_first_of("\"\r\n") != std::string::npos)
        return false;
    const auto command = toWide("\"" + programPath + "\"");
    if (!command) return false;
    const UniqueKey key = openKey(HKEY_CURRENT_USER, runKey_, true);
    if (!key) return false;
    // The size is in bytes and counts the terminating null.
    const auto bytes = static_cast<DWORD>((command->size() + 1) * sizeof(wchar_t));
    if (RegSetValueExW(static_cast<HKEY>(key.get()), toWide(name)->c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(command->c_str()), bytes) != ERROR_SUCCESS)
        return false;
    // An entry of its own is no longer masked.
    (void)deleteValue(HKEY_CURRENT_USER, approvedKey_, name);
    return true;
}

bool RunKeyAutostart::disable(Scope scope, const std::string& name) {
    if (!plainName(name)) return false;
    if (!deleteValue(hive(scope), runKey_, name)) return false;
    // For machine scope only the Run value is removed; the user's mask is left alone.
    return scope == Scope::Machine || deleteValue(HKEY_CURRENT_USER, approvedKey_, name);
}

bool RunKeyAutostart::mask(const std::string& name) {
    // Masking first removes the user's Run entry; if that fails, nothing is written.
    if (!plainName(name) || !deleteValue(HKEY_CURRENT_USER, runKey_, name)) return false;
    // As the system's startup settings write it: 03 for disabled, then
    // the time it was disabled.
    std::vector<BYTE> disabled(12, 0);
    disabled[0] = 0x03;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // Bytes 1 to 3 stay zero, and the FILETIME fills bytes 4 to 11.
    memcpy(disabled.data() + 4, &now, sizeof now);
    const UniqueKey key = openKey(HKEY_CURRENT_USER, approvedKey_, true);
    return key && RegSetValueExW(static_cast<HKEY>(key.get()), toWide(name)->c_str(), 0, REG_BINARY, disabled.data(),
                                 static_cast<DWORD>(disabled.size())) == ERROR_SUCCESS;
}

bool RunKeyAutostart::isMasked(const std::string& name) const {
    if (!plainName(name)) return false;
    const UniqueKey key = openKey(HKEY_CURRENT_USER, approvedKey_, false);
    BYTE data[12] = {};
    DWORD size = sizeof data;
    DWORD type = 0;
    // A name counts as masked when the first byte's low bit is set: 03 is masked, 02 is not.
    return key &&
           RegQueryValueExW(static_cast<HKEY>(key.get()), toWide(name)->c_str(), nullptr, &type, data, &size) ==
               ERROR_SUCCESS &&
           type == REG_BINARY && size >= 1 && (data[0] & 0x01) != 0;
}

}  // namespace sonivell::platform::win32
