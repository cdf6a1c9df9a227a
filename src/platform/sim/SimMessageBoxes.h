#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/MessageBoxes.h"

namespace sonivell::platform::sim {

// Records every message box; a test may run code "while the box is open".
class SimMessageBoxes final : public MessageBoxes {
public:
    struct Shown {
        std::string text;
        std::string caption;
        MessageIcon icon;
    };

    void show(const std::string& text, const std::string& caption, MessageIcon icon) override {
        shown_.push_back({text, caption, icon});
        if (whileOpen_) whileOpen_();
    }

    void setWhileOpen(std::function<void()> action) { whileOpen_ = std::move(action); }
    [[nodiscard]] const std::vector<Shown>& shown() const { return shown_; }
    void clear() { shown_.clear(); }

private:
    std::vector<Shown> shown_;
    std::function<void()> whileOpen_;
};

}  // namespace sonivell::platform::sim
