#pragma once

#include <optional>
#include <string>

#include "platform/Autostart.h"

namespace sonivell::platform::win32 {

// Start at logon through the registry's Run keys: the machine's scope is
// HKLM's, the user's HKCU's (Software\Microsoft\Windows\CurrentVersion\Run).
// An entry is a string value named after the entry whose data is the
// program's path in quotes, so a path with spaces stays one program.
//
// The program writes only the user's value: HKLM needs administrator
// rights that a normal user does not have, so enable(Machine) refuses and
// the caller falls back to the user's scope. A machine's entry (one an
// installer or an administrator made) is read, and removed where the
// rights allow; mask() hides it from this user the way the system's own
// startup settings do (a "disabled" value under HKCU's
// Explorer\StartupApproved\Run).
class RunKeyAutostart final : public Autostart {
public:
    // keyRoot: the key below HKLM and HKCU that holds Run and
    // Explorer\StartupApproved\Run; tests point it elsewhere.
    explicit RunKeyAutostart(std::string keyRoot = kWindowsKeyRoot);

    static constexpr const char* kWindowsKeyRoot = "Software\\Microsoft\\Windows\\CurrentVersion";

    [[nodiscard]] bool isEnabled(Scope scope, const std::string& name) override;
    bool enable(Scope scope, const std::string& name, const std::string& programPath) override;
    bool disable(Scope scope, const std::string& name) override;
    bool mask(const std::string& name) override;

    // The program an entry starts, without its quotes; nullopt when there
    // is no such entry or it is not a string.
    [[nodiscard]] std::optional<std::string> programPath(Scope scope, const std::string& name) const;
    // Whether the user's startup settings hold the entry disabled.
    [[nodiscard]] bool isMasked(const std::string& name) const;

private:
    std::string runKey_;
    std::string approvedKey_;
};

}  // namespace sonivell::platform::win32
