/*
 * Stands in for the desktop's open-file and open-folder requests: each request is logged as a path
 * plus a folder flag, and the answer is success unless a test has switched refusal on with
 * refuse().
 */
#pragma once

#include <string>
#include <vector>

#include "platform/DesktopOpener.h"

namespace sonivell::platform::sim {

// Records what the program asked the desktop to open; refuses when told to.
class SimDesktopOpener final : public DesktopOpener {
public:
    struct Call {
        std::string path;
        bool folder;
        bool operator==(const Call&) const = default;
    };
    bool openFile(const std::string& path) override { return take({path, false}); }
    bool openFolder(const std::string& path) override { return take({path, true}); }

    void refuse(bool refuse) { refuse_ = refuse; }
    [[nodiscard]] const std::vector<Call>& calls() const { return calls_; }

private:
    // Logs the call before answering, so refused requests are recorded too.
    bool take(Call call) {
        calls_.push_back(std::move(call));
        return !refuse_;
    }

    std::vector<Call> calls_;
    bool refuse_ = false;
};

}  // namespace sonivell::platform::sim
