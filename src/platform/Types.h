#pragma once

#include <cstdint>

namespace sonivell::platform {

// Handles and message words as the system's code passes them around.
using Hwnd = std::uintptr_t;  // 0 = no window
using UInt = std::uint32_t;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

// Result of a multimedia call; 0 is success.
using MmResult = std::uint32_t;
inline constexpr MmResult MMSYSERR_NOERROR = 0;
inline constexpr MmResult MMSYSERR_ERROR = 1;
inline constexpr MmResult MMSYSERR_BADDEVICEID = 2;
inline constexpr MmResult MMSYSERR_ALLOCATED = 4;
inline constexpr MmResult MMSYSERR_INVALHANDLE = 5;
inline constexpr MmResult MMSYSERR_NODRIVER = 6;
inline constexpr MmResult MMSYSERR_NOMEM = 7;
inline constexpr MmResult MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MmResult MMSYSERR_INVALFLAG = 10;
inline constexpr MmResult MMSYSERR_INVALPARAM = 11;
inline constexpr MmResult WAVERR_BADFORMAT = 32;
inline constexpr MmResult WAVERR_STILLPLAYING = 33;
inline constexpr MmResult WAVERR_UNPREPARED = 34;

// Window messages the system uses.
inline constexpr UInt WM_DESTROY = 0x0002;
inline constexpr UInt WM_NCDESTROY = 0x0082;
inline constexpr UInt WM_USER = 0x0400;
inline constexpr UInt MM_WIM_OPEN = 0x3BE;
inline constexpr UInt MM_WIM_CLOSE = 0x3BF;
inline constexpr UInt MM_WIM_DATA = 0x3C0;

}  // namespace sonivell::platform
