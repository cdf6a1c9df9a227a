#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/PropertyBag.h"
#include "platform/EventLoop.h"
#include "platform/TrayIcon.h"

namespace sonivell {

// The tip of a newly placed control.
inline constexpr std::string_view kDefaultTrayTip{"Vozeza Verodi\0", 14};

// One icon in the desktop's tray: its picture and tip, four mouse events and
// balloons. The control hears the tray only while its icon is in the tray.
class cSysTray {
public:
    // The longest tip, balloon title and balloon text the tray gets, in
    // bytes; longer texts are cut, never inside a character. A text also
    // ends at its first NUL.
    static constexpr std::size_t kTipBytes = 128;
    static constexpr std::size_t kBalloonTitleBytes = 64;
    static constexpr std::size_t kBalloonTextBytes = 256;

    // The services are not owned and must outlive the control. userMode
    // tells whether the host is running (false: shown in a designer).
    cSysTray(platform::TrayIcon& tray, platform::EventLoop& loop, bool userMode = true);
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
    // icon identifier, always 0.
    std::function<void(std::int32_t Id)> MouseMove;
    std::function<void(std::int16_t Button, std::int32_t Id)> MouseDown;
    std::function<void(std::int16_t Button, std::int32_t Id)> MouseUp;
    std::function<void(std::int16_t Button, std::int32_t Id)> MouseDblClick;
    // The tray host asked for the program (a StatusNotifierItem host's
    // click, where no double-click can arrive).
    std::function<void(std::int32_t Id)> Activate;
    // Called with "InTray", "TrayIcon" or "TrayTip" when a value changes that
    // the host should save.
    std::function<void(std::string_view name)> PropertyChanged;

    // Host lifecycle: first placement, reading and saving the saved properties.
    void InitProperties();
    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    [[nodiscard]] std::int32_t balloonCount() const { return balloonCount_; }
    [[nodiscard]] bool balloonShowing() const { return balloonShowing_; }

    // The text as the tray gets it: up to the first NUL, at most maxBytes,
    // without a character cut in two.
    [[nodiscard]] static std::string trayText(std::string_view text, std::size_t maxBytes);

private:
    void AddIcon(const std::string& tip, const platform::Picture& icon);
    void DeleteIcon();
    // What the tray reports while the icon is in it.
    void TrayActivated(platform::TrayIcon::Activation activation);
    void changed(std::string_view name);

    platform::TrayIcon& tray_;      // not owned
    platform::EventLoop& loop_;     // not owned
    bool userMode_;

    bool inTray_ = false;
    std::int32_t id_ = 0;
    std::string tip_;
    platform::Picture icon_;
    bool added_ = false;  // the icon is really in the tray (not only asked for in a designer)
    bool balloonShowing_ = false;
    std::int32_t balloonCount_ = 0;
    // Cleared at destruction, so a balloon wait that outlives the control
    // (the control destroyed by a handler during the wait) stops touching it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sonivell
