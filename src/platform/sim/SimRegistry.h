#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Registry.h"

namespace sonivell::platform::sim {

// An in-memory registry that records every call. The Run keys of both hives
// exist and are empty at first; a test can take away the rights to write a
// hive (a user who is not an administrator), remove keys or make sets fail.
class SimRegistry final : public Registry {
public:
    enum class Op { Open, Set, Query, Delete, Close };
    struct Call {
        Op op;
        HKey key;            // the hive for Open, the key handle otherwise
        std::string name;    // the sub key for Open, the value name otherwise
        UInt flags;          // the access for Open, the type for Set
        std::vector<std::uint8_t> data;
        RegStatus status;
    };
    struct Value {
        UInt type;
        std::vector<std::uint8_t> data;
        [[nodiscard]] std::string text() const { return std::string(data.begin(), data.end()); }
    };

    SimRegistry();

    RegStatus regOpenKeyEx(HKey hive, const std::string& subKey, UInt options, UInt samDesired, HKey* result) override;
    RegStatus regSetValueEx(HKey key, const std::string& valueName, UInt reserved, UInt type, const std::uint8_t* data,
                            UInt size) override;
    RegStatus regQueryValueEx(HKey key, const std::string& valueName, UInt* type,
                              std::vector<std::uint8_t>* data) override;
    RegStatus regDeleteValue(HKey key, const std::string& valueName) override;
    RegStatus regCloseKey(HKey key) override;

    // Test hooks.
    void denyWrite(HKey hive, bool deny = true);
    void addKey(HKey hive, const std::string& path);
    void removeKey(HKey hive, const std::string& path);
    // Sets in keys of the hive fail with the status (0: they work again).
    void failSets(HKey hive, RegStatus status);

    [[nodiscard]] std::optional<Value> value(HKey hive, const std::string& path, const std::string& name) const;
    [[nodiscard]] std::size_t valueCount(HKey hive, const std::string& path) const;
    [[nodiscard]] std::size_t openKeyCount() const { return open_.size(); }
    [[nodiscard]] const std::vector<Call>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }

private:
    using KeyId = std::pair<HKey, std::string>;  // hive, normalised path
    struct OpenKey {
        KeyId id;
        UInt access;
    };

    static std::string normalise(const std::string& text);
    RegStatus record(Call call);

    std::map<KeyId, std::map<std::string, Value>> keys_;  // value names normalised
    std::map<HKey, OpenKey> open_;
    std::set<HKey> writeDenied_;
    std::map<HKey, RegStatus> failingSets_;
    std::vector<Call> calls_;
    HKey nextHandle_ = 0x1000;
};

}  // namespace sonivell::platform::sim
