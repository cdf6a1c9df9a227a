#pragma once

#include <string>

#include "platform/Autostart.h"
#include "platform/FileSystem.h"

// Starting the program when a user logs on.
namespace sonivell::mStartUp {

// The logon entry's name: the file name of the program's own executable; ""
// when it cannot be found.
[[nodiscard]] std::string ExecutableName(const platform::FileSystem& files);

// Adds the logon entry: the machine-wide one where permitted (and a user's
// entry of the same name, which would be started instead, removed), else
// the current user's. True when an entry now starts the program.
bool AddStartUp(platform::Autostart& autostart, const platform::FileSystem& files);
// Removes the machine-wide and the user's entry; a machine-wide entry the
// user cannot remove is hidden for them by a user's entry (Hidden=true). True
// when no entry starts the program for this user.
bool RemoveStartUp(platform::Autostart& autostart, const platform::FileSystem& files);

}  // namespace sonivell::mStartUp
