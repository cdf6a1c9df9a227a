#pragma once

#include <string>

#include "platform/FileSystem.h"
#include "platform/Registry.h"

// Starting the program when a user logs on.
namespace sonivell::mStartUp {

// The logon entry's name: the file name of the program's own executable; ""
// when it cannot be found.
[[nodiscard]] std::string ExecutableName(const platform::FileSystem& files);

// Adds the logon entry (machine-wide where permitted, else the current
// user's). True when an entry now starts the program.
bool AddStartUp(platform::Registry& registry, const platform::FileSystem& files);
// Removes the machine-wide and the user's entry. True when neither is left.
bool RemoveStartUp(platform::Registry& registry, const platform::FileSystem& files);

}  // namespace sonivell::mStartUp
