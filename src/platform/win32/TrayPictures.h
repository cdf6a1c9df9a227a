#pragma once

#include "platform/TrayIcon.h"

namespace sonivell::platform::win32 {

// The program's blue "T" as an icon (HICON) of the given square size, drawn
// here rather than loaded so the services need no resource file: for
// Listening with a green ring in its lower right corner, for Recording with
// a filled red disc (the shapes differ too, for those who cannot tell the
// colours). The caller owns the icon (DestroyIcon); nullptr on failure.
[[nodiscard]] void* drawProgramIcon(TrayIcon::Activity activity, int size);

}  // namespace sonivell::platform::win32
