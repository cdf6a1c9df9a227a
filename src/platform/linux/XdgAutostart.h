#pragma once

#include <optional>
#include <string>

#include "platform/Autostart.h"

namespace sonivell::platform::linux_ {

// Start at logon through freedesktop autostart folders: the machine's scope
// is the system's folder, the user's scope the user's folder. An entry is
// "<name>.desktop" whose Exec starts the program, quoted so that a path
// with spaces or shell characters stays one program. Entries are replaced
// atomically. The system's folder is never created; the user's is created
// when the first entry is written into it.
class XdgAutostart final : public Autostart {
public:
    // The system's folder (/etc/xdg/autostart) and the user's
    // ($XDG_CONFIG_HOME/autostart, by default ~/.config/autostart).
    XdgAutostart();
    XdgAutostart(std::string machineDirectory, std::string userDirectory);

    [[nodiscard]] static std::string defaultUserDirectory();
    [[nodiscard]] const std::string& machineDirectory() const { return machineDirectory_; }
    [[nodiscard]] const std::string& userDirectory() const { return userDirectory_; }

    [[nodiscard]] bool isEnabled(Scope scope, const std::string& name) override;
    bool enable(Scope scope, const std::string& name, const std::string& programPath) override;
    bool disable(Scope scope, const std::string& name) override;
    // Writes "<name>.desktop" with Hidden=true into the user's folder.
    bool mask(const std::string& name) override;
    // "Load this software on startup": this is not Windows.
    [[nodiscard]] std::string optionCaption() const override;

    // The program the entry starts, read back from its Exec; nullopt when
    // there is no such entry or it cannot be read.
    [[nodiscard]] std::optional<std::string> programPath(Scope scope, const std::string& name) const;

private:
    [[nodiscard]] const std::string& directory(Scope scope) const;
    // Writes an entry's text into the scope's folder, as enable does.
    bool writeEntry(Scope scope, const std::string& name, const std::string& content);

    std::string machineDirectory_;
    std::string userDirectory_;
};

}  // namespace sonivell::platform::linux_
