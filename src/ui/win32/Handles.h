#pragma once

// Windows' handle types, named without <windows.h>: the face's headers are
// included beside ours, whose names its macros would clash with.
struct HWND__;
struct HFONT__;
struct HBRUSH__;
struct HICON__;
struct HINSTANCE__;
struct HACCEL__;

namespace sonivell::win32 {
using WindowHandle = HWND__*;
}
