#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/FileSystem.h"
#include "platform/Registry.h"

// Small registry helpers for the logon entry.
namespace sonivell::RegStuff {

// A value as the helpers take it: text, or a 32-bit number.
using RegValue = std::variant<std::string, std::int32_t>;

// Writes the logon entry for the executable: the program's folder and the
// file name. The machine-wide entry is written where permitted (and a
// per-user entry of the same name, which would take precedence, removed);
// otherwise the current user's entry. Returns the status of the entry that
// was written last; 0 when one now exists.
platform::RegStatus AddRunValue(platform::Registry& registry, const platform::FileSystem& files,
                                const std::string& exeName);
// Deletes the machine-wide and the current user's entry for the executable.
void DeleteRunValue(platform::Registry& registry, const std::string& exeName);
// True when the hive's Run key holds a value of that name.
[[nodiscard]] bool RunValueExists(platform::Registry& registry, platform::HKey hive, const std::string& exeName);

// Opens the key, sets the value, closes the key. Returns the status of the
// set (a key that could not be opened makes it fail).
platform::RegStatus WriteKeyValue(platform::Registry& registry, platform::HKey hive, const std::string& keyPath,
                                  const std::string& valueName, const RegValue& value, platform::UInt type);
// Writes REG_SZ (the value as text, its length without a NUL) or REG_DWORD
// (the value as a 32-bit number, 4 bytes). Returns the registry's status; 0
// without a call for any other type. Throws std::invalid_argument when a
// text is not a number, std::overflow_error when it does not fit 32 bits.
platform::RegStatus SetKeyValue(platform::Registry& registry, platform::HKey key, const std::string& valueName,
                                platform::UInt type, const RegValue& value);
// Opens the key, deletes the value, closes the key. Returns the status of the delete.
platform::RegStatus DeleteKeyValue(platform::Registry& registry, platform::HKey hive, const std::string& keyPath,
                                   const std::string& valueName);

}  // namespace sonivell::RegStuff
