#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/PropertyBag.h"
#include "platform/EventLoop.h"
#include "platform/MessageWindows.h"
#include "platform/NotifyIcons.h"

namespace sonivell {

namespace mSysTray {
class TrayWindowProc;
}

// The message the tray sends to the control's window.
inline constexpr platform::UInt kTrayCallbackMessage = platform::WM_USER + 101;
// The tip of a newly placed control.
inline constexpr std::string_view kDefaultTrayTip{"Vozeza Verodi\0", 14};

// One icon in the desktop's notification area: its picture and tip, four
// mouse events and balloon notices. The control has its own message window;
// while the icon is in the tray that window's procedure is the tray procedure
// of mSysTray, which hands the tray's notifications to the control. At most
// one control in the process may have its icon in the tray at a time.
class cSysTray {
public:
    // The services are not owned and must outlive the control. userMode
    // tells whether the host is running (false: shown in a designer).
    cSysTray(platform::NotifyIcons& shell, platform::MessageWindows& windows, platform::EventLoop& loop,
             bool userMode = true);
    ~cSysTray();
    cSysTray(const cSysTray&) = delete;
    cSysTray& operator=(const cSysTray&) = delete;

    // Only icon pictures are taken; anything else is ignored.
    [[nodiscard]] const platform::Picture& TrayIcon() const { return icon_; }
    void setTrayIcon(const platform::Picture& Icon);

    [[nodiscard]] const std::string& TrayTip() const { return tip_; }
    void setTrayTip(const std::string& Tip);

    [[nodiscard]] bool InTray() const { return inTray_; }
    void setInTray(bool Show);

    // Shows a balloon at the icon. With ShowOnce, only the first such call per
    // control shows. With ShowTimer above 0 it waits on the event loop (so
    // handlers run meanwhile) until the balloon is gone or ShowTimer seconds
    // have passed, then takes the balloon down if it is still up. Throws
    // std::overflow_error before anything is sent when ShowTimer seconds do
    // not fit in 32-bit milliseconds.
    void ShowBalloon(const std::string& Tip, const std::string& sTitle, std::int32_t ShowTimer, bool ShowOnce);

    // Events, raised on the GUI thread. Button: 1 left, 2 right. Id: the
    // icon identifier the tray reports.
    std::function<void(std::int32_t Id)> MouseMove;
    std::function<void(std::int16_t Button, std::int32_t Id)> MouseDown;
    std::function<void(std::int16_t Button, std::int32_t Id)> MouseUp;
    std::function<void(std::int16_t Button, std::int32_t Id)> MouseDblClick;
    // Called with "InTray", "TrayIcon" or "TrayTip" when a value changes that
    // the host should save.
    std::function<void(std::string_view name)> PropertyChanged;

    // Host lifecycle: first placement, reading and saving the saved properties.
    void InitProperties();
    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    [[nodiscard]] platform::Hwnd hWnd() const { return hWnd_; }
    [[nodiscard]] std::int32_t balloonCount() const { return balloonCount_; }
    [[nodiscard]] bool balloonShowing() const { return balloonShowing_; }

private:
    friend class mSysTray::TrayWindowProc;

    void AddIcon(platform::Hwnd hWnd, std::int32_t id, const std::string& tip, const platform::Picture& icon);
    void DeleteIcon(platform::Hwnd hWnd, std::int32_t id);
    // One notification of the tray: a mouse or balloon message for icon id.
    void TrayMessage(platform::LParam message, platform::WParam id);
    [[nodiscard]] platform::NotifyIconData freshRecord() const;
    void changed(std::string_view name);

    platform::NotifyIcons& shell_;        // not owned
    platform::MessageWindows& windows_;   // not owned
    platform::EventLoop& loop_;           // not owned
    bool userMode_;

    bool inTray_ = false;
    std::int32_t id_ = 0;
    platform::Hwnd hWnd_ = 0;
    std::string tip_;
    platform::Picture icon_;
    bool added_ = false;
    bool balloonShowing_ = false;
    std::int32_t balloonCount_ = 0;
    // Cleared at destruction, so a balloon wait that outlives the control
    // (the control destroyed by a handler during the wait) stops touching it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sonivell
