#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace sonivell::platform {

// An open registry key, or a predefined hive; 0 is no key.
using HKey = std::uintptr_t;
inline constexpr HKey HKEY_CURRENT_USER = 0x80000001;
inline constexpr HKey HKEY_LOCAL_MACHINE = 0x80000002;

// Registry status codes; 0 is success.
using RegStatus = std::int32_t;
inline constexpr RegStatus ERROR_SUCCESS = 0;
inline constexpr RegStatus ERROR_FILE_NOT_FOUND = 2;
inline constexpr RegStatus ERROR_PATH_NOT_FOUND = 3;
inline constexpr RegStatus ERROR_ACCESS_DENIED = 5;
inline constexpr RegStatus ERROR_INVALID_HANDLE = 6;
inline constexpr RegStatus ERROR_WRITE_FAULT = 29;
inline constexpr RegStatus ERROR_INVALID_PARAMETER = 87;
inline constexpr RegStatus ERROR_DISK_FULL = 112;
inline constexpr RegStatus ERROR_MORE_DATA = 234;

// Value types.
inline constexpr UInt REG_SZ = 1;
inline constexpr UInt REG_DWORD = 4;

// Access rights asked for when opening a key.
inline constexpr UInt KEY_QUERY_VALUE = 0x0001;
inline constexpr UInt KEY_SET_VALUE = 0x0002;
inline constexpr UInt KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr UInt KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr UInt KEY_NOTIFY = 0x0010;
inline constexpr UInt KEY_CREATE_LINK = 0x0020;

// The key whose values start programs when a user logs on.
inline constexpr const char* kRunKeyPath = "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUN\\";

// Keys and values. Key paths and value names compare without regard to case.
class Registry {
public:
    virtual ~Registry() = default;

    // Opens an existing key below a hive (never creates it). On success the
    // handle goes to *result; on failure *result is left alone.
    virtual RegStatus regOpenKeyEx(HKey hive, const std::string& subKey, UInt options, UInt samDesired,
                                   HKey* result) = 0;
    // Writes a value; the key must be open with KEY_SET_VALUE.
    virtual RegStatus regSetValueEx(HKey key, const std::string& valueName, UInt reserved, UInt type,
                                    const std::uint8_t* data, UInt size) = 0;
    // Reads a value's type and data; ERROR_FILE_NOT_FOUND when it does not exist.
    virtual RegStatus regQueryValueEx(HKey key, const std::string& valueName, UInt* type,
                                      std::vector<std::uint8_t>* data) = 0;
    // Deletes a value; ERROR_FILE_NOT_FOUND when it does not exist.
    virtual RegStatus regDeleteValue(HKey key, const std::string& valueName) = 0;
    virtual RegStatus regCloseKey(HKey key) = 0;
};

}  // namespace sonivell::platform
