#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/FolderDialog.h"

namespace sonivell::platform::sim {

// A folder chooser that records how it was opened and gives the answers a
// test queued ("" is a cancel; with none queued the user cancels).
class SimFolderDialog final : public FolderDialog {
public:
    struct Opened {
        Hwnd owner;
        std::string title;
        std::string initialFolder;
    };

    std::string browseForFolder(Hwnd owner, const std::string& title, const std::string& initialFolder) override {
        opened_.push_back({owner, title, initialFolder});
        if (whileOpen_) whileOpen_();
        if (!failure_.empty()) throw std::runtime_error(failure_);
        if (answers_.empty()) return {};
        std::string answer = std::move(answers_.front());
        answers_.pop_front();
        return answer;
    }

    void answer(std::string chosen) { answers_.push_back(std::move(chosen)); }
    // The dialog fails with this description ("" to stop).
    void fail(std::string description) { failure_ = std::move(description); }
    void setWhileOpen(std::function<void()> action) { whileOpen_ = std::move(action); }
    [[nodiscard]] const std::vector<Opened>& opened() const { return opened_; }

private:
    std::deque<std::string> answers_;
    std::vector<Opened> opened_;
    std::function<void()> whileOpen_;
    std::string failure_;
};

}  // namespace sonivell::platform::sim
