#include "desktop/cSysTray.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>

namespace sonivell {

using platform::Picture;
using platform::PictureType;
// The service; cSysTray::TrayIcon is the picture property.
using Tray = platform::TrayIcon;

cSysTray::cSysTray(Tray& tray, platform::EventLoop& loop, bool userMode)
    : tray_(tray), loop_(loop), userMode_(userMode) {}

cSysTray::~cSysTray() {
    // The host is going away: nothing is saved and no event is raised any more.
    PropertyChanged = nullptr;
    MouseMove = nullptr;
    MouseDown = nullptr;
    MouseUp = nullptr;
    MouseDblClick = nullptr;
    Activate = nullptr;
    if (inTray_) setInTray(false);
    *alive_ = false;
}

std::string cSysTray::trayText(std::string_view text, std::size_t maxBytes) {
    std::size_t n = std::min({text.find('\0'), text.size(), maxBytes});
    // A cut before a continuation byte would split a character: cut before it.
    auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    if (n < text.size() && text[n] != '\0') {
        while (n > 0 && continuation(n)) --n;
    }
    return std::string(text.substr(0, n));
}

void cSysTray::setTrayIcon(const Picture& Icon) {
    if (Icon.type != PictureType::Icon) return;
    if (added_) tray_.setPicture(Icon.handle);
    icon_ = Icon;
    changed("TrayIcon");
}

void cSysTray::setTrayTip(const std::string& Tip) {
    if (added_) tray_.setTip(trayText(Tip, kTipBytes));
    tip_ = Tip;
    changed("TrayTip");
}

void cSysTray::setInTray(bool Show) {
    if (Show == inTray_) return;
    if (Show) {
        if (userMode_) {
            AddIcon(tip_, icon_);
            added_ = true;
        }
    } else if (added_) {
        DeleteIcon();
        added_ = false;
    }
    inTray_ = Show;
    changed("InTray");
}

void cSysTray::ShowBalloon(const std::string& Tip, const std::string& sTitle, std::int32_t ShowTimer, bool ShowOnce) {
    if (ShowOnce && balloonCount_ >= 1) return;

    std::int64_t timeoutMs = 0;
    if (ShowTimer > 0) {
        timeoutMs = std::int64_t{ShowTimer} * 1000;
        if (timeoutMs > std::numeric_limits<std::int32_t>::max()) throw std::overflow_error("Overflow");
    }
    // Not examined: a balloon the tray refuses (icon not there) sends no
    // notice, so the wait below runs its full time.
    tray_.showBalloon(trayText(sTitle, kBalloonTitleBytes), trayText(Tip, kBalloonTextBytes),
                      static_cast<std::uint32_t>(timeoutMs));
    balloonShowing_ = true;
    if (ShowOnce) ++balloonCount_;
    if (ShowTimer <= 0) return;

    // Sleep on the event loop until the tray reports the balloon gone (a
    // click, its own timeout) or the time is up. Handlers run meanwhile.
    const std::shared_ptr<bool> alive = alive_;
    loop_.waitFor(std::chrono::milliseconds(timeoutMs), [&] { return !*alive || !balloonShowing_; });
    if (!*alive || !balloonShowing_) return;

    // Still up: take it down. The flag stays set until the tray says so.
    tray_.hideBalloon();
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

void cSysTray::AddIcon(const std::string& tip, const Picture& icon) {
    // Only what is set goes with the icon: an empty tip or no picture is none.
    const platform::IconHandle picture = icon.type == PictureType::Icon ? icon.handle : 0;
    Tray::Handlers handlers;
    handlers.activated = [this](Tray::Activation activation) { TrayActivated(activation); };
    handlers.balloonGone = [this](Tray::BalloonEnd) { balloonShowing_ = false; };
    handlers.hostActivated = [this] {
        if (auto handler = Activate) handler(id_);
    };
    tray_.show(trayText(tip, kTipBytes), picture, std::move(handlers));
}

void cSysTray::DeleteIcon() { tray_.hide(); }

void cSysTray::TrayActivated(Tray::Activation activation) {
    const std::int32_t Id = id_;
    if (activation.action == Tray::MouseAction::Move) {
        if (auto handler = MouseMove) handler(Id);
        return;
    }
    // The middle button raises nothing.
    if (activation.button == Tray::Button::Middle) return;
    const std::int16_t Button = activation.button == Tray::Button::Left ? 1 : 2;
    // Copies, so a handler may replace itself.
    std::function<void(std::int16_t, std::int32_t)> handler;
    switch (activation.action) {
        case Tray::MouseAction::Down: handler = MouseDown; break;
        case Tray::MouseAction::Up: handler = MouseUp; break;
        case Tray::MouseAction::DoubleClick: handler = MouseDblClick; break;
        case Tray::MouseAction::Move: break;
    }
    if (handler) handler(Button, Id);
}

void cSysTray::changed(std::string_view name) {
    if (PropertyChanged) PropertyChanged(name);
}

}  // namespace sonivell
