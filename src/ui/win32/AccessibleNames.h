#pragma once

#include <string>
#include <vector>

#include "ui/win32/Handles.h"

struct IAccPropServices;

namespace sonivell::win32 {

// Names for assistive technology that no label before a control gives: the
// browse button's ("..." says nothing), the meter's, and the controls a
// frame's title names. Given through the accessibility runtime's annotation
// of a window (IAccPropServices); where the runtime has none, nothing is
// named and the window works the same.
class AccessibleNames final {
public:
    AccessibleNames();
    ~AccessibleNames();
    AccessibleNames(const AccessibleNames&) = delete;
    AccessibleNames& operator=(const AccessibleNames&) = delete;

    // True when the runtime took the name.
    bool name(WindowHandle control, const std::string& name);

private:
    bool comStarted_ = false;
    IAccPropServices* services_ = nullptr;
    std::vector<WindowHandle> named_;
};

}  // namespace sonivell::win32
