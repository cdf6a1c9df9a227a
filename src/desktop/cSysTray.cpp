#include "desktop/cSysTray.h"

#include <chrono>
#include <limits>
#include <stdexcept>

#include "desktop/mSysTray.h"

namespace sonivell {

using namespace platform;

cSysTray::cSysTray(NotifyIcons& shell, MessageWindows& windows, EventLoop& loop, bool userMode)
    : shell_(shell), windows_(windows), loop_(loop), userMode_(userMode) {
    hWnd_ = windows_.createWindow("cSysTray", "");
}

cSysTray::~cSysTray() {
    // The host is going away: nothing is saved and no event is raised any more.
    PropertyChanged = nullptr;
    MouseMove = nullptr;
    MouseDown = nullptr;
    MouseUp = nullptr;
    MouseDblClick = nullptr;
    if (inTray_) setInTray(false);
    *alive_ = false;
    if (hWnd_ != 0) windows_.destroyWindow(hWnd_);
}

void cSysTray::setTrayIcon(const Picture& Icon) {
    if (Icon.type != PictureType::Icon) return;
    if (added_) {
        NotifyIconData record = freshRecord();
        record.uFlags = NIF_ICON;
        record.hIcon = Icon.handle;
        shell_.shellNotifyIcon(NIM_MODIFY, record);
    }
    icon_ = Icon;
    changed("TrayIcon");
}

void cSysTray::setTrayTip(const std::string& Tip) {
    if (added_) {
        NotifyIconData record = freshRecord();
        record.uFlags = NIF_TIP;
        setTextField(record.szTip, Tip);
        shell_.shellNotifyIcon(NIM_MODIFY, record);
    }
    tip_ = Tip;
    changed("TrayTip");
}

void cSysTray::setInTray(bool Show) {
    if (Show == inTray_) return;
    if (Show) {
        if (userMode_) {
            mSysTray::savedWindowProc() = windows_.setWindowProc(hWnd_, std::make_shared<mSysTray::TrayWindowProc>(windows_));
            windows_.setUserData(hWnd_, reinterpret_cast<std::intptr_t>(this));
            AddIcon(hWnd_, id_, tip_, icon_);
            added_ = true;
        }
    } else if (added_) {
        DeleteIcon(hWnd_, id_);
        windows_.setWindowProc(hWnd_, mSysTray::savedWindowProc());
        added_ = false;
    }
    inTray_ = Show;
    changed("InTray");
}

void cSysTray::ShowBalloon(const std::string& Tip, const std::string& sTitle, std::int32_t ShowTimer, bool ShowOnce) {
    if (ShowOnce && balloonCount_ >= 1) return;

    NotifyIconData record = freshRecord();
    record.uFlags = NIF_INFO;
    setTextField(record.szInfoTitle, sTitle);
    setTextField(record.szInfo, Tip);
    std::int64_t timeoutMs = 0;
    if (ShowTimer > 0) {
        timeoutMs = std::int64_t{ShowTimer} * 1000;
        if (timeoutMs > std::numeric_limits<std::int32_t>::max()) throw std::overflow_error("Overflow");
        record.uTimeout = static_cast<UInt>(timeoutMs);
    }
    shell_.shellNotifyIcon(NIM_MODIFY, record);
    balloonShowing_ = true;
    if (ShowOnce) ++balloonCount_;
    if (ShowTimer <= 0) return;

    // Sleep on the event loop until the tray reports the balloon gone (a
    // click, its own timeout) or the time is up. Handlers run meanwhile.
    const std::shared_ptr<bool> alive = alive_;
    loop_.waitFor(std::chrono::milliseconds(timeoutMs), [&] { return !*alive || !balloonShowing_; });
    if (!*alive || !balloonShowing_) return;

    // Still up: take it down. The flag stays set until the tray says so.
    NotifyIconData takeDown = freshRecord();
    takeDown.uFlags = NIF_INFO;
    setTextField(takeDown.szInfoTitle, "");
    setTextField(takeDown.szInfo, "");
    shell_.shellNotifyIcon(NIM_MODIFY, takeDown);
}

void cSysTray::InitProperties() {
    setInTray(false);
    setTrayTip(std::string(kDefaultTrayTip));
    setTrayIcon(Picture{});  // the control's own design picture is empty
}

void cSysTray::ReadProperties(const PropertyBag& bag) {
    setInTray(bag.ReadProperty("InTray", false));
    setTrayIcon(bag.ReadProperty("TrayIcon", Picture{}));
    setTrayTip(bag.ReadProperty("TrayTip", std::string(kDefaultTrayTip)));
}

void cSysTray::WriteProperties(PropertyBag& bag) const {
    bag.WriteProperty("InTray", inTray_);
    bag.WriteProperty("TrayIcon", icon_);
    bag.WriteProperty("TrayTip", tip_);
}

void cSysTray::AddIcon(Hwnd hWnd, std::int32_t id, const std::string& tip, const Picture& icon) {
    NotifyIconData record;
    record.hWnd = hWnd;
    record.uID = static_cast<UInt>(id);
    if (icon.type == PictureType::Icon) {
        record.hIcon = icon.handle;
        record.uFlags |= NIF_ICON;
        icon_ = icon;
    }
    if (!tip.empty()) {
        setTextField(record.szTip, tip);
        record.uFlags |= NIF_TIP;
        tip_ = tip;
    }
    record.uCallbackMessage = kTrayCallbackMessage;
    record.uFlags |= NIF_MESSAGE;
    record.cbSize = kNotifyIconDataSize;
    shell_.shellNotifyIcon(NIM_ADD, record);
}

void cSysTray::DeleteIcon(Hwnd hWnd, std::int32_t id) {
    NotifyIconData record;
    record.cbSize = kNotifyIconDataSize;
    record.hWnd = hWnd;
    record.uID = static_cast<UInt>(id);
    record.uFlags = 0;
    shell_.shellNotifyIcon(NIM_DELETE, record);
}

void cSysTray::TrayMessage(LParam message, WParam id) {
    const auto Id = static_cast<std::int32_t>(id);
    // Copies, so a handler may replace itself.
    auto raise = [](auto handler, auto... args) {
        if (handler) handler(args...);
    };
    switch (static_cast<UInt>(message)) {
        case WM_MOUSEMOVE: raise(MouseMove, Id); break;
        case WM_LBUTTONDOWN: raise(MouseDown, std::int16_t{1}, Id); break;
        case WM_LBUTTONUP: raise(MouseUp, std::int16_t{1}, Id); break;
        case WM_LBUTTONDBLCLK: raise(MouseDblClick, std::int16_t{1}, Id); break;
        case WM_RBUTTONDOWN: raise(MouseDown, std::int16_t{2}, Id); break;
        case WM_RBUTTONUP: raise(MouseUp, std::int16_t{2}, Id); break;
        case WM_RBUTTONDBLCLK: raise(MouseDblClick, std::int16_t{2}, Id); break;
        case NIN_BALLOONHIDE:
        case NIN_BALLOONTIMEOUT:
        case NIN_BALLOONUSERCLICK: balloonShowing_ = false; break;
        default: break;  // middle button, NIN_BALLOONSHOW and the rest
    }
}

NotifyIconData cSysTray::freshRecord() const {
    NotifyIconData record;
    record.cbSize = kNotifyIconDataSize;
    record.hWnd = hWnd_;
    record.uID = static_cast<UInt>(id_);
    return record;
}

void cSysTray::changed(std::string_view name) {
    if (PropertyChanged) PropertyChanged(name);
}

}  // namespace sonivell
