#pragma once

#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Picture.h"

namespace sonivell {

using PropertyValue = std::variant<bool, platform::Picture, std::string>;

// The saved properties of a control, as its host keeps them with the host
// window's own design data. Keeps the order of reads and writes.
class PropertyBag {
public:
    // The stored value, or defaultValue when none is stored under the name
    // or it is of another type.
    template <typename T>
    T ReadProperty(const std::string& name, T defaultValue) const {
        reads_.push_back(name);
        const auto it = values_.find(name);
        if (it == values_.end()) return defaultValue;
        if (const T* value = std::get_if<T>(&it->second)) return *value;
        return defaultValue;
    }

    void WriteProperty(const std::string& name, PropertyValue value) {
        writes_.push_back(name);
        values_[name] = std::move(value);
    }

    [[nodiscard]] bool contains(const std::string& name) const { return values_.count(name) != 0; }
    [[nodiscard]] const PropertyValue& value(const std::string& name) const { return values_.at(name); }
    [[nodiscard]] const std::vector<std::string>& reads() const { return reads_; }
    [[nodiscard]] const std::vector<std::string>& writes() const { return writes_; }

private:
    std::map<std::string, PropertyValue> values_;
    mutable std::vector<std::string> reads_;
    std::vector<std::string> writes_;
};

}  // namespace sonivell
