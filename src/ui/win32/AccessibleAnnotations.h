#pragma once

#include <string>
#include <vector>

#include "ui/win32/Handles.h"

struct IAccPropServices;

namespace sonivell::win32 {

// What assistive technology hears of a control beyond what the system
// says by itself: the names no label before a control gives (the browse
// button's, the meter's, the controls a frame's title names), the values
// that mean something other than a raw position (the threshold in dBFS,
// the volume in percent, the meter's reading), and the kind of a window
// the system cannot know (the meter an indicator, the status line a
// status). Given through the accessibility runtime's annotation of a window
// (IAccPropServices), the one place that talks to it. Where the runtime
// has none, nothing is given and the window works the same; the changes
// are told (NotifyWinEvent) either way.
class AccessibleAnnotations final {
public:
    AccessibleAnnotations();
    ~AccessibleAnnotations();
    AccessibleAnnotations(const AccessibleAnnotations&) = delete;
    AccessibleAnnotations& operator=(const AccessibleAnnotations&) = delete;

    // Each true when the runtime took it.
    bool name(WindowHandle control, const std::string& name);
    bool value(WindowHandle control, const std::string& value);
    // A ROLE_SYSTEM_ constant.
    bool role(WindowHandle control, long role);
    // A change of the control is spoken when the reader is free (a polite
    // live region): what a status line says.
    bool politeLiveRegion(WindowHandle control);

    // Tells listeners that the control's value changed, or that a live
    // region has something new to say.
    static void valueChanged(WindowHandle control);
    static void liveRegionChanged(WindowHandle control);

private:
    void annotated(WindowHandle control);
    // Notes a control the runtime took something for; returns `given`.
    bool took(WindowHandle control, bool given);

    bool comStarted_ = false;
    IAccPropServices* services_ = nullptr;
    std::vector<WindowHandle> annotated_;
};

}  // namespace sonivell::win32
