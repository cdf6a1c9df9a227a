#pragma once

#include "platform/MessageBoxes.h"

namespace sonivell::platform::linux_ {

// Modal Qt message boxes; they run a nested event loop while open.
class QtMessageBoxes final : public MessageBoxes {
public:
    void show(const std::string& text, const std::string& caption, MessageIcon icon) override;
};

}  // namespace sonivell::platform::linux_
