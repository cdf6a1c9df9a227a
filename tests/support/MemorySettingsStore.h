#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "common/SettingsStore.h"

namespace sonivell::testing {

// Settings in memory, for tests of the code that reads and writes them;
// remembers every write and can be told to refuse them.
class MemorySettingsStore final : public SettingsStore {
public:
    std::string read(std::string_view app, std::string_view section, std::string_view key,
                     std::string_view defaultValue = {}) const override {
        const auto it = values_.find({std::string(app), std::string(section), std::string(key)});
        return it != values_.end() ? it->second : std::string(defaultValue);
    }
    void write(std::string_view app, std::string_view section, std::string_view key,
               std::string_view value) override {
        if (failWrites_) throw SettingsWriteError("Could not save the setting \"" + std::string(key) + "\"");
        values_[{std::string(app), std::string(section), std::string(key)}] = std::string(value);
        writes_.emplace_back(std::string(key), std::string(value));
    }

    void set(std::string_view key, std::string_view value) {
        values_[{"Tarnwheel", "Sonivell", std::string(key)}] = std::string(value);
    }
    [[nodiscard]] std::string get(std::string_view key) const { return read("Tarnwheel", "Sonivell", key, "<absent>"); }
    void failWrites(bool fail) { failWrites_ = fail; }
    // (key, value) of every write, in order.
    [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& writes() const { return writes_; }

private:
    std::map<std::tuple<std::string, std::string, std::string>, std::string> values_;
    std::vector<std::pair<std::string, std::string>> writes_;
    bool failWrites_ = false;
};

}  // namespace sonivell::testing
