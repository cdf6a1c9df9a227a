/*
 * Stands in for the skin framework in tests. Each overridden member adds a text record of itself
 * and its arguments to a log, then throws std::runtime_error if its name is the one given to
 * failAt. The options value set by setApplyOptions is what ApplyOptions returns. setInitialOptions
 * seeds that value without adding a record.
 */
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/SkinFramework.h"

namespace sonivell::platform::sim {

// Records the members called, in order ("LoadSkin(path,)", "ApplyOptions",
// "setApplyOptions(1)", ...); a named member can be made to fail.
class SimSkinFramework final : public SkinFramework {
public:
    void LoadSkin(const std::string& path, const std::string& section) override {
        // The section follows a comma even when it is empty, so LoadSkin("a.skn", "") is logged as
        // "LoadSkin(a.skn,)".
        call("LoadSkin", "LoadSkin(" + path + "," + section + ")");
    }
    std::int32_t ApplyOptions() const override {
        call("ApplyOptions", "ApplyOptions");
        return options_;
    }
    void setApplyOptions(std::int32_t options) override {
        // call may throw before options_ is assigned, so a failing setApplyOptions is logged but
        // keeps the old value.
        call("setApplyOptions", "setApplyOptions(" + std::to_string(options) + ")");
        options_ = options;
    }
    void setAutoApplyNewWindows(bool on) override {
        call("setAutoApplyNewWindows", std::string("setAutoApplyNewWindows(") + (on ? "true" : "false") + ")");
    }
    void setAutoApplyNewThreads(bool on) override {
        call("setAutoApplyNewThreads", std::string("setAutoApplyNewThreads(") + (on ? "true" : "false") + ")");
    }
    void ApplyWindow(Hwnd window) override { call("ApplyWindow", "ApplyWindow(" + std::to_string(window) + ")"); }

    void setInitialOptions(std::int32_t options) { options_ = options; }
    void failAt(std::string member) { failAt_ = std::move(member); }
    [[nodiscard]] const std::vector<std::string>& calls() const { return calls_; }

private:
    // The record is appended before the failure check, so a member made to fail still shows up in
    // calls(). The method is const so that ApplyOptions can record, which is why calls_ is
    // mutable.
    void call(const std::string& member, std::string record) const {
        calls_.push_back(std::move(record));
        if (member == failAt_) throw std::runtime_error("Method '" + member + "' of object failed");
    }

    std::int32_t options_ = 0;
    std::string failAt_;
    mutable std::vector<std::string> calls_;
};

}  // namespace sonivell::platform::sim
