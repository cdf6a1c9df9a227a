#include "desktop/mStartUp.h"

namespace sonivell::mStartUp {

using platform::Autostart;
using Scope = platform::Autostart::Scope;

namespace {

// The program's folder and the file name, with one separator between.
std::string programPath(const platform::FileSystem& files, const std::string& name) {
    const std::string folder = files.programFolder();
    return (!folder.empty() && folder.back() == '/') ? folder + name : folder + "/" + name;
}

}  // namespace

std::string ExecutableName(const platform::FileSystem& files) {
    // The running program itself: a listing of its folder could name another
    // program and have that started at every logon.
    const std::string path = files.executablePath();
#ifdef _WIN32
    // The system gives Windows' own separator.
    const auto slash = path.find_last_of("/\\");
#else
    const auto slash = path.rfind('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool AddStartUp(Autostart& autostart, const platform::FileSystem& files) {
    const std::string name = ExecutableName(files);
    if (name.empty()) return false;
    const std::string program = programPath(files, name);
    if (autostart.enable(Scope::Machine, name, program)) {
        // A user's entry of the same name would be started instead of this one.
        autostart.disable(Scope::User, name);
        return true;
    }
    return autostart.enable(Scope::User, name, program);
}

bool RemoveStartUp(Autostart& autostart, const platform::FileSystem& files) {
    const std::string name = ExecutableName(files);
    if (name.empty()) return false;
    const bool machineGone = autostart.disable(Scope::Machine, name);
    const bool userGone = autostart.disable(Scope::User, name);
    if (machineGone) return userGone;
    // A machine entry this user may not delete: a user's entry of the same
    // name that hides it, as the autostart rules honour, turns it off for them.
    return autostart.mask(name);
}

}  // namespace sonivell::mStartUp
