#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Autostart.h"

namespace sonivell::platform::sim {

// Logon entries in memory, with every call recorded. Like the autostart
// folders: the machine's scope can be missing (nothing can be written
// there), a scope can be closed to the user (a user who is not an
// administrator), and writes can fail (a full disk). Names are compared
// exactly and follow the same rules as the files' names.
class SimAutostart final : public Autostart {
public:
    enum class Op { IsEnabled, Enable, Disable, Mask };
    struct Call {
        Op op;
        Scope scope;
        std::string name;
        std::string programPath;  // Enable only
        bool result;
        bool operator==(const Call&) const = default;
    };

    [[nodiscard]] bool isEnabled(Scope scope, const std::string& name) override;
    bool enable(Scope scope, const std::string& name, const std::string& programPath) override;
    bool disable(Scope scope, const std::string& name) override;
    bool mask(const std::string& name) override;
    // The platform's caption for the check box; the interface's own unless set.
    [[nodiscard]] std::string optionCaption() const override {
        return optionCaption_ ? *optionCaption_ : Autostart::optionCaption();
    }
    void setOptionCaption(std::string caption) { optionCaption_ = std::move(caption); }

    // Test hooks.
    // The scope can be read but not changed: enable and disable fail.
    void denyWrite(Scope scope, bool deny = true);
    // Writes into the scope fail (removing still works).
    void failWrites(Scope scope, bool fail = true);
    // Without the system's folder nothing is written for the machine.
    void setMachineFolderMissing(bool missing) { machineFolderMissing_ = missing; }
    // An entry put there by someone else (another program, the administrator).
    void addEntry(Scope scope, const std::string& name, const std::string& programPath);

    // The program the entry starts; nullopt when there is none.
    [[nodiscard]] std::optional<std::string> entry(Scope scope, const std::string& name) const;
    [[nodiscard]] std::size_t entryCount(Scope scope) const;
    // Whether the user's scope holds the entry that hides the machine's.
    [[nodiscard]] bool masked(const std::string& name) const { return masks_.count(name) != 0; }
    [[nodiscard]] const std::vector<Call>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }

private:
    std::optional<std::string> optionCaption_;
    using Key = std::pair<Scope, std::string>;
    bool record(Call call);

    std::map<Key, std::string> entries_;
    std::set<std::string> masks_;  // in the user's scope
    std::set<Scope> writeDenied_;
    std::set<Scope> failingWrites_;
    bool machineFolderMissing_ = false;
    std::vector<Call> calls_;
};

}  // namespace sonivell::platform::sim
