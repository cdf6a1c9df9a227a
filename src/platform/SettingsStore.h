#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace sonivell::platform {

// Per-user store of named text values: application, section, key.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored value, or defaultValue when the key is absent or the store
    // cannot be read. Never throws.
    [[nodiscard]] virtual std::string read(std::string_view app, std::string_view section, std::string_view key,
                                           std::string_view defaultValue = {}) const = 0;
    // Stores the value durably before it returns; throws SettingsWriteError
    // when it could not.
    virtual void write(std::string_view app, std::string_view section, std::string_view key,
                       std::string_view value) = 0;
};

struct SettingsWriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace sonivell::platform
