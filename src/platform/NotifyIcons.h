#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace sonivell::platform {

// Notification-area calls and the notifications they produce.
inline constexpr UInt NIM_ADD = 0;
inline constexpr UInt NIM_MODIFY = 1;
inline constexpr UInt NIM_DELETE = 2;

inline constexpr UInt NIF_MESSAGE = 0x01;
inline constexpr UInt NIF_ICON = 0x02;
inline constexpr UInt NIF_TIP = 0x04;
inline constexpr UInt NIF_INFO = 0x10;

inline constexpr UInt NIN_BALLOONSHOW = WM_USER + 2;
inline constexpr UInt NIN_BALLOONHIDE = WM_USER + 3;
inline constexpr UInt NIN_BALLOONTIMEOUT = WM_USER + 4;
inline constexpr UInt NIN_BALLOONUSERCLICK = WM_USER + 5;

// The mouse messages an icon reports, as the window's lParam.
inline constexpr UInt WM_MOUSEMOVE = 0x0200;
inline constexpr UInt WM_LBUTTONDOWN = 0x0201;
inline constexpr UInt WM_LBUTTONUP = 0x0202;
inline constexpr UInt WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UInt WM_RBUTTONDOWN = 0x0204;
inline constexpr UInt WM_RBUTTONUP = 0x0205;
inline constexpr UInt WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UInt WM_MBUTTONDOWN = 0x0207;
inline constexpr UInt WM_MBUTTONUP = 0x0208;
inline constexpr UInt WM_MBUTTONDBLCLK = 0x0209;

// An icon image the notification area can show; 0 is none.
using IconHandle = std::uintptr_t;

// A picture as a control property holds it: only icons go to the tray.
enum class PictureType : std::int16_t { None = 0, Bitmap = 1, Metafile = 2, Icon = 3 };
struct Picture {
    PictureType type = PictureType::None;
    IconHandle handle = 0;
    bool operator==(const Picture&) const = default;
};

// The record every notification-area call carries. The text fields have the
// fixed sizes the shell reads; see setTextField for how they are filled.
struct NotifyIconData {
    std::uint32_t cbSize = 0;
    Hwnd hWnd = 0;
    UInt uID = 0;
    UInt uFlags = 0;
    UInt uCallbackMessage = 0;
    IconHandle hIcon = 0;
    std::array<char, 128> szTip{};
    std::uint32_t dwState = 0;
    std::uint32_t dwStateMask = 0;
    std::array<char, 256> szInfo{};
    UInt uTimeout = 0;
    std::array<char, 64> szInfoTitle{};
    std::uint32_t dwInfoFlags = 0;
};

// The record's size as the shell knows it.
inline constexpr std::uint32_t kNotifyIconDataSize = 488;

// Fills a text field: the text, one NUL, then spaces to the end. A text as
// long as the field or longer is cut to the field and carries no NUL.
template <std::size_t N>
void setTextField(std::array<char, N>& field, std::string_view text) {
    field.fill(' ');
    const std::size_t n = text.size() < N ? text.size() : N;
    text.copy(field.data(), n);
    if (n < N) field[n] = '\0';
}

// The text a field holds: everything before the first NUL, or the whole
// field when it has none.
template <std::size_t N>
[[nodiscard]] std::string textFieldValue(const std::array<char, N>& field) {
    std::size_t n = 0;
    while (n < N && field[n] != '\0') ++n;
    return std::string(field.data(), n);
}

// The desktop's notification area. Calls belong to the GUI thread. An added
// icon reports mouse activity and the end of its balloon by posting its
// callback message to its window: wParam = the icon's uID, lParam = the mouse
// message (WM_LBUTTONDOWN ...) or NIN_BALLOON*.
class NotifyIcons {
public:
    virtual ~NotifyIcons() = default;

    // Shell_NotifyIcon: NIM_ADD adds the icon named by hWnd and uID (false if
    // it exists), NIM_MODIFY changes the fields its uFlags name, NIM_DELETE
    // removes it (both false for an unknown icon). A NIF_INFO change with an
    // empty title and text takes the icon's balloon down.
    virtual bool shellNotifyIcon(UInt message, const NotifyIconData& data) = 0;

    // True when the desktop currently has a notification area to show icons in.
    [[nodiscard]] virtual bool isSystemTrayAvailable() const = 0;

    // The program's own icon (the blue "T"), as a picture for the tray.
    [[nodiscard]] virtual Picture programIcon() = 0;
};

}  // namespace sonivell::platform
