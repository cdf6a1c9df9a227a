#pragma once

#include <set>
#include <string>

#include "ui/win32/Handles.h"

namespace sonivell::win32 {

// The tooltips of one window's controls: one tooltip control, a tool per
// control that has a text.
class ToolTips final {
public:
    explicit ToolTips(WindowHandle owner);
    ~ToolTips();
    ToolTips(const ToolTips&) = delete;
    ToolTips& operator=(const ToolTips&) = delete;

    // The control's tip ("": none shown).
    void set(WindowHandle control, const std::string& text);
    [[nodiscard]] std::string text(WindowHandle control) const;

private:
    WindowHandle owner_;
    WindowHandle tips_ = nullptr;
    std::set<WindowHandle> tools_;  // the controls that have a tool
};

}  // namespace sonivell::win32
