/*
 * Simulates the registry in memory: keys are identified by hive and normalised path, and each
 * holds values under normalised names. Opening a key hands out a fresh handle that remembers the
 * key and the access asked for; set, query and delete act through that handle, and every call is
 * logged with its status. Test hooks change keys, deny writes per hive, or make sets fail per
 * hive.
 */
#include "platform/sim/SimRegistry.h"

#include <algorithm>
#include <cctype>

namespace sonivell::platform::sim {

namespace {

// An open asking for any of these rights fails on a write-denied hive; read-only opens still
// succeed.
constexpr UInt kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK;

}  // namespace

SimRegistry::SimRegistry() {
    addKey(HKEY_LOCAL_MACHINE, kRunKeyPath);
    addKey(HKEY_CURRENT_USER, kRunKeyPath);
}

// Trailing backslashes are cut and letters uppercased, so "run\\" and "RUN" name the same key or
// value.
std::string SimRegistry::normalise(const std::string& text) {
    std::string result = text;
    while (!result.empty() && result.back() == '\\') result.pop_back();
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

RegStatus SimRegistry::record(Call call) {
    const RegStatus status = call.status;
    calls_.push_back(std::move(call));
    return status;
}

// The options argument is ignored, and the log keeps the sub key as passed, not normalised.
RegStatus SimRegistry::regOpenKeyEx(HKey hive, const std::string& subKey, UInt, UInt samDesired, HKey* result) {
    const KeyId id{hive, normalise(subKey)};
    RegStatus status = ERROR_SUCCESS;
    if (!keys_.count(id)) {
        status = ERROR_FILE_NOT_FOUND;
    } else if ((samDesired & kWriteAccess) && writeDenied_.count(hive)) {
        status = ERROR_ACCESS_DENIED;
    } else {
        const HKey handle = nextHandle_++;
        open_.emplace(handle, OpenKey{id, samDesired});
        if (result) *result = handle;
    }
    return record({Op::Open, hive, subKey, samDesired, {}, status});
}

RegStatus SimRegistry::regSetValueEx(HKey key, const std::string& valueName, UInt, UInt type,
                                     const std::uint8_t* data, UInt size) {
    // Bytes are copied first so they are logged even when the set fails; null data gives an empty
    // value.
    std::vector<std::uint8_t> bytes(data, data + (data ? size : 0));
    RegStatus status = ERROR_SUCCESS;
    const auto it = open_.find(key);
    if (it == open_.end()) {
        status = ERROR_INVALID_HANDLE;
    } else if (!(it->second.access & KEY_SET_VALUE)) {
        status = ERROR_ACCESS_DENIED;
    } else if (const auto failing = failingSets_.find(it->second.id.first); failing != failingSets_.end()) {
        status = failing->second;
    } else if (!keys_.count(it->second.id)) {
        status = ERROR_FILE_NOT_FOUND;  // removed while open
    } else {
        keys_[it->second.id][normalise(valueName)] = Value{type, bytes};
    }
    return record({Op::Set, key, valueName, type, std::move(bytes), status});
}

RegStatus SimRegistry::regQueryValueEx(HKey key, const std::string& valueName, UInt* type,
                                       std::vector<std::uint8_t>* data) {
    // The default covers both a missing key and a missing value; the type and data outputs are
    // written only on success, and only if not null.
    RegStatus status = ERROR_FILE_NOT_FOUND;
    const auto it = open_.find(key);
    if (it == open_.end()) {
        status = ERROR_INVALID_HANDLE;
    } else if (const auto k = keys_.find(it->second.id); k != keys_.end()) {
        if (const auto v = k->second.find(normalise(valueName)); v != k->second.end()) {
            if (type) *type = v->second.type;
            if (data) *data = v->second.data;
            status = ERROR_SUCCESS;
        }
    }
    return record({Op::Query, key, valueName, 0, {}, status});
}

RegStatus SimRegistry::regDeleteValue(HKey key, const std::string& valueName) {
    RegStatus status = ERROR_FILE_NOT_FOUND;
    const auto it = open_.find(key);
    if (it == open_.end()) {
        status = ERROR_INVALID_HANDLE;
    } else if (!(it->second.access & KEY_SET_VALUE)) {
        status = ERROR_ACCESS_DENIED;
    } else if (const auto k = keys_.find(it->second.id); k != keys_.end() && k->second.erase(normalise(valueName))) {
        status = ERROR_SUCCESS;
    }
    return record({Op::Delete, key, valueName, 0, {}, status});
}

RegStatus SimRegistry::regCloseKey(HKey key) {
    // A handle closed twice gives ERROR_INVALID_HANDLE the second time.
    const RegStatus status = open_.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    return record({Op::Close, key, {}, 0, {}, status});
}

void SimRegistry::denyWrite(HKey hive, bool deny) {
    if (deny)
        writeDenied_.insert(hive);
    else
        writeDenied_.erase(hive);
}

// operator[] creates an empty key but keeps the values of one that exists.
void SimRegistry::addKey(HKey hive, const std::string& path) { keys_[{hive, normalise(path)}]; }

// Handles open on the key stay valid, but sets and queries through them now give
// ERROR_FILE_NOT_FOUND.
void SimRegistry::removeKey(HKey hive, const std::string& path) { keys_.erase({hive, normalise(path)}); }

// ERROR_SUCCESS removes the failure, so sets in that hive work again.
void SimRegistry::failSets(HKey hive, RegStatus status) {
    if (status == ERROR_SUCCESS)
        failingSets_.erase(hive);
    else
        failingSets_[hive] = status;
}

// Reads the store directly, without a handle and without logging a call.
std::optional<SimRegistry::Value> SimRegistry::value(HKey hive, const std::string& path,
                                                     const std::string& name) const {
    const auto k = keys_.find({hive, normalise(path)});
    if (k == keys_.end()) return std::nullopt;
    const auto v = k->second.find(normalise(name));
    if (v == k->second.end()) return std::nullopt;
    return v->second;
}

std::size_t SimRegistry::valueCount(HKey hive, const std::string& path) const {
    const auto k = keys_.find({hive, normalise(path)});
    return k == keys_.end() ? 0 : k->second.size();
}

}  // namespace sonivell::platform::sim
