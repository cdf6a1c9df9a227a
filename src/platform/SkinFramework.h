#pragma once

#include <cstdint>
#include <string>

#include "platform/Types.h"

namespace sonivell::platform {

// The skin component placed on the main window. Its members are known by
// number; what each does inside is the component's own business. Any member
// may throw; the caller's error report shows it.
class SkinFramework {
public:
    virtual ~SkinFramework() = default;
    // Member 2: loads the skin file (the second text names a section of it; "" for the whole file).
    virtual void LoadSkin(const std::string& path, const std::string& section) = 0;
    // Member 1: the apply options; bit 0 makes ApplyWindow apply the skin.
    [[nodiscard]] virtual std::int32_t ApplyOptions() const = 0;
    virtual void setApplyOptions(std::int32_t options) = 0;
    // Member 5: windows opened later get the skin too.
    virtual void setAutoApplyNewWindows(bool on) = 0;
    // Member 10: windows of other threads get the skin too.
    virtual void setAutoApplyNewThreads(bool on) = 0;
    // Member 3: applies the loaded skin to the window (its native window id).
    virtual void ApplyWindow(Hwnd window) = 0;
};

}  // namespace sonivell::platform
