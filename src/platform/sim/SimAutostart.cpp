/*
 * Keeps logon entries for both scopes in one map keyed by scope and name, with the user's masks in
 * a separate set, and record appends a Call for each interface operation. The test hooks choose
 * which scopes refuse or fail writes and whether the machine's folder exists. They change the
 * results of later calls but are not recorded themselves.
 */
#include "platform/sim/SimAutostart.h"

namespace sonivell::platform::sim {

namespace {

// The rules of the real folders: one file name, not hidden.
bool isValidName(const std::string& name) {
    // Example: "", ".hidden" and "a/b" are refused, and so is a name with an embedded NUL.
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

bool SimAutostart::record(Call call) {
    const bool result = call.result;
    calls_.push_back(std::move(call));
    return result;
}

bool SimAutostart::isEnabled(Scope scope, const std::string& name) {
    // Only the entry map is consulted, so a mask does not change the answer.
    return record({Op::IsEnabled, scope, name, {}, entries_.count({scope, name}) != 0});
}

bool SimAutostart::enable(Scope scope, const std::string& name, const std::string& programPath) {
    // An empty program path fails, and a missing machine folder blocks only the machine scope.
    const bool ok = isValidName(name) && !programPath.empty() && !writeDenied_.count(scope) &&
                    !failingWrites_.count(scope) && !(scope == Scope::Machine && machineFolderMissing_);
    if (ok) entries_[{scope, name}] = programPath;
    // Enabling for the user removes the mask of that name, so the new entry takes the mask's
    // place.
    if (ok && scope == Scope::User) masks_.erase(name);
    return record({Op::Enable, scope, name, programPath, ok});
}

bool SimAutostart::disable(Scope scope, const std::string& name) {
    const auto it = entries_.find({scope, name});
    // Disabling with nothing to remove succeeds, and failWrites has no effect here; only denyWrite
    // makes it fail.
    bool ok = true;
    if (scope == Scope::User && masks_.count(name) != 0) {
        ok = !writeDenied_.count(scope);
        if (ok) masks_.erase(name);
    }
    if (it != entries_.end()) {
        ok = !writeDenied_.count(scope);
        if (ok) entries_.erase(it);
    }
    return record({Op::Disable, scope, name, {}, ok});
}

bool SimAutostart::mask(const std::string& name) {
    const bool ok = isValidName(name) && !writeDenied_.count(Scope::User) && !failingWrites_.count(Scope::User);
    if (ok) {
        // A mask replaces the user's entry of the same name, and the machine's entry stays.
        entries_.erase({Scope::User, name});
        masks_.insert(name);
    }
    return record({Op::Mask, Scope::User, name, {}, ok});
}

void SimAutostart::denyWrite(Scope scope, bool deny) {
    if (deny)
        writeDenied_.insert(scope);
    else
        writeDenied_.erase(scope);
}

void SimAutostart::failWrites(Scope scope, bool fail) {
    if (fail)
        failingWrites_.insert(scope);
    else
        failingWrites_.erase(scope);
}

void SimAutostart::addEntry(Scope scope, const std::string& name, const std::string& programPath) {
    // Bypasses every rule, and the call is not recorded.
    entries_[{scope, name}] = programPath;
}

std::optional<std::string> SimAutostart::entry(Scope scope, const std::string& name) const {
    const auto it = entries_.find({scope, name});
    return it == entries_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::size_t SimAutostart::entryCount(Scope scope) const {
    std::size_t count = 0;
    for (const auto& [key, program] : entries_)
        if (key.first == scope) ++count;
    return count;
}

}  // namespace sonivell::platform::sim
