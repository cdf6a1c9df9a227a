/*
 * Writes, finds and deletes the program's logon entry under the Run key of the machine and user
 * hives, through the Registry service. The entry helpers build on WriteKeyValue and
 * DeleteKeyValue, each of which opens the key with kRunKeyAccess, does one operation and closes
 * the key again. SetKeyValue turns a text-or-number value into the bytes of a REG_SZ or REG_DWORD
 * value through the two local conversions.
 */
#include "desktop/RegStuff.h"

#include <charconv>
#include <stdexcept>
#include <vector>

namespace sonivell::RegStuff {

using namespace platform;

namespace {

// The access the program asks for: query, set, create sub key, enumerate, notify, create link.
constexpr UInt kRunKeyAccess = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS |
                               KEY_NOTIFY | KEY_CREATE_LINK;

// A number becomes its decimal text, so 42 is stored as "42".
std::string asText(const RegValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    return std::to_string(std::get<std::int32_t>(value));
}

// Text must be a whole decimal number filling the string: "12abc", " 5", "+5" and "" throw
// invalid_argument, while "99999999999" parses as 64 bits and then fails the 32-bit range check
// with overflow_error.
std::int32_t asNumber(const RegValue& value) {
    if (const auto* number = std::get_if<std::int32_t>(&value)) return *number;
    const std::string& text = std::get<std::string>(value);
    std::int64_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error == std::errc::result_out_of_range) throw std::overflow_error("Overflow");
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) throw std::invalid_argument("Type mismatch");
    if (parsed < INT32_MIN || parsed > INT32_MAX) throw std::overflow_error("Overflow");
    return static_cast<std::int32_t>(parsed);
}

}  // namespace

RegStatus AddRunValue(Registry& registry, const FileSystem& files, const std::string& exeName) {
    const std::string folder = files.programFolder();
    // A folder of "C:/App" gives "C:/App/" plus the name; a folder already ending in a slash is
    // not given a second one.
    const std::string data = (!folder.empty() && folder.back() == '/') ? folder + exeName : folder + "/" + exeName;

    const RegStatus machine = WriteKeyValue(registry, HKEY_LOCAL_MACHINE, kRunKeyPath, exeName, data, REG_SZ);
    if (machine == ERROR_SUCCESS) {
        // A user's entry of the same name would be started instead of this one.
        DeleteKeyValue(registry, HKEY_CURRENT_USER, kRunKeyPath, exeName);
        return machine;
    }
    // Reached only when the machine-wide write failed; the status of this user write is returned.
    return WriteKeyValue(registry, HKEY_CURRENT_USER, kRunKeyPath, exeName, data, REG_SZ);
}

void DeleteRunValue(Registry& registry, const std::string& exeName) {
    DeleteKeyValue(registry, HKEY_LOCAL_MACHINE, kRunKeyPath, exeName);
    DeleteKeyValue(registry, HKEY_CURRENT_USER, kRunKeyPath, exeName);
}

bool RunValueExists(Registry& registry, HKey hive, const std::string& exeName) {
    HKey key = 0;
    if (registry.regOpenKeyEx(hive, kRunKeyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    UInt type = 0;
    std::vector<std::uint8_t> data;
    const RegStatus status = registry.regQueryValueEx(key, exeName, &type, &data);
    registry.regCloseKey(key);
    // Only the query status counts: the type and data read are discarded, and a key that cannot be
    // opened reads as absent.
    return status == ERROR_SUCCESS;
}

RegStatus WriteKeyValue(Registry& registry, HKey hive, const std::string& keyPath, const std::string& valueName,
                        const RegValue& value, UInt type) {
    HKey key = 0;  // stays 0 when the key cannot be opened; the calls below then fail
    registry.regOpenKeyEx(hive, keyPath, 0, kRunKeyAccess, &key);
    const RegStatus status = SetKeyValue(registry, key, valueName, type, value);
    registry.regCloseKey(key);
    return status;
}

RegStatus SetKeyValue(Registry& registry, HKey key, const std::string& valueName, UInt type, const RegValue& value) {
    switch (type) {
        case REG_SZ: {
            const std::string text = asText(value);
            return registry.regSetValueEx(key, valueName, 0, REG_SZ, reinterpret_cast<const std::uint8_t*>(text.data()),
                                          static_cast<UInt>(text.size()));
        }
        case REG_DWORD: {
            // Negative numbers keep their bit pattern, so -1 is stored as 0xFFFFFFFF.
            const auto number = static_cast<std::uint32_t>(asNumber(value));
            // Least significant byte first: 258 gives the bytes 02 01 00 00.
            const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                                           static_cast<std::uint8_t>(number >> 16),
                                           static_cast<std::uint8_t>(number >> 24)};
            return registry.regSetValueEx(key, valueName, 0, REG_DWORD, bytes, 4);
        }
        default: return ERROR_SUCCESS;
    }
}

RegStatus DeleteKeyValue(Registry& registry, HKey hive, const std::string& keyPath, const std::string& valueName) {
    HKey key = 0;
    registry.regOpenKeyEx(hive, keyPath, 0, kRunKeyAccess, &key);
    // The delete runs even when the open failed, and its status then reports the failure.
    const RegStatus status = registry.regDeleteValue(key, valueName);
    registry.regCloseKey(key);
    return status;
}

}  // namespace sonivell::RegStuff
