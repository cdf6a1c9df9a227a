#pragma once

#include <map>
#include <string>

#include "platform/Registry.h"

namespace sonivell::platform::linux_ {

// The Run keys as freedesktop autostart folders: HKEY_LOCAL_MACHINE's is the
// system's folder, HKEY_CURRENT_USER's the user's. Each value is an entry
// "<value name>.desktop" whose Exec starts the program named by the value's
// data. Only REG_SZ values exist; other keys do not. Entries are replaced
// atomically. The system's folder is never created; the user's is created
// when the first entry is written into it.
class XdgAutostartRegistry final : public Registry {
public:
    // The system's folder (/etc/xdg/autostart) and the user's
    // ($XDG_CONFIG_HOME/autostart, by default ~/.config/autostart).
    XdgAutostartRegistry();
    XdgAutostartRegistry(std::string machineDirectory, std::string userDirectory);

    [[nodiscard]] static std::string defaultUserDirectory();
    [[nodiscard]] const std::string& machineDirectory() const { return machineDirectory_; }
    [[nodiscard]] const std::string& userDirectory() const { return userDirectory_; }

    RegStatus regOpenKeyEx(HKey hive, const std::string& subKey, UInt options, UInt samDesired, HKey* result) override;
    RegStatus regSetValueEx(HKey key, const std::string& valueName, UInt reserved, UInt type, const std::uint8_t* data,
                            UInt size) override;
    RegStatus regQueryValueEx(HKey key, const std::string& valueName, UInt* type,
                              std::vector<std::uint8_t>* data) override;
    RegStatus regDeleteValue(HKey key, const std::string& valueName) override;
    RegStatus regCloseKey(HKey key) override;

private:
    struct OpenKey {
        HKey hive;
        std::string directory;
        UInt access;
    };

    const OpenKey* find(HKey key) const;
    [[nodiscard]] static std::string entryPath(const OpenKey& key, const std::string& valueName);

    std::string machineDirectory_;
    std::string userDirectory_;
    std::map<HKey, OpenKey> open_;
    HKey nextHandle_ = 0x1000;
};

}  // namespace sonivell::platform::linux_
