#pragma once

#include "platform/MessageBoxes.h"

namespace sonivell::platform::win32 {

// MessageBoxW: the system's own box, its OK button in the system's
// language, owned by the thread's active window (none: the box is modal to
// the thread). Its modal loop keeps dispatching the thread's messages, so
// timers and posted messages go on while it is open.
class Win32MessageBoxes final : public MessageBoxes {
public:
    void show(const std::string& text, const std::string& caption, MessageIcon icon) override;
};

}  // namespace sonivell::platform::win32
