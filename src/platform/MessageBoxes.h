#pragma once

#include <string>

namespace sonivell::platform {

enum class MessageIcon { None, Exclamation };

// Modal message boxes with one OK button. show() returns when the user has
// closed the box; events keep being processed while it is open.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void show(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
};

}  // namespace sonivell::platform
