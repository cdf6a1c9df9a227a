#include "desktop/mStartUp.h"

#include "desktop/RegStuff.h"

namespace sonivell::mStartUp {

using namespace platform;

std::string ExecutableName(const FileSystem& files) {
    // The running program itself: a listing of its folder could name another
    // program and have that started at every logon.
    const std::string path = files.executablePath();
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool AddStartUp(Registry& registry, const FileSystem& files) {
    const std::string name = ExecutableName(files);
    if (name.empty()) return false;
    return RegStuff::AddRunValue(registry, files, name) == ERROR_SUCCESS;
}

bool RemoveStartUp(Registry& registry, const FileSystem& files) {
    const std::string name = ExecutableName(files);
    if (name.empty()) return false;
    RegStuff::DeleteRunValue(registry, name);
    return !RegStuff::RunValueExists(registry, HKEY_LOCAL_MACHINE, name) &&
           !RegStuff::RunValueExists(registry, HKEY_CURRENT_USER, name);
}

}  // namespace sonivell::mStartUp
