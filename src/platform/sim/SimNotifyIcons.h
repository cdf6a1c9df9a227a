#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/MessageWindows.h"
#include "platform/NotifyIcons.h"
#include "platform/sim/SimEventLoop.h"

namespace sonivell::platform::sim {

// A notification area that records every call and reports the user's
// actions the way the real one does: by posting the icon's callback message.
// A balloon ends by itself after its timeout (10 s when it names none), as
// the real one does, unless a test sets another lifetime.
class SimNotifyIcons final : public NotifyIcons {
public:
    static constexpr IconHandle kProgramIconHandle = 0x7001;

    struct Call {
        UInt message;
        NotifyIconData data;
        bool result;
    };
    struct Icon {
        UInt callbackMessage = 0;
        IconHandle icon = 0;
        std::string tip;
        bool balloonShowing = false;
        std::string balloonTitle;
        std::string balloonText;
        SimEventLoop::EventId balloonEnd = 0;
    };

    SimNotifyIcons(SimEventLoop& loop, MessageWindows& windows) : loop_(loop), windows_(windows) {}
    ~SimNotifyIcons() override;

    bool shellNotifyIcon(UInt message, const NotifyIconData& data) override;
    bool isSystemTrayAvailable() const override { return trayAvailable_; }
    Picture programIcon() override { return {PictureType::Icon, kProgramIconHandle}; }

    // Test hooks.
    void setSystemTrayAvailable(bool available) { trayAvailable_ = available; }
    // Every call fails and changes nothing (no tray host running).
    void failCalls(bool fail) { failCalls_ = fail; }
    // How long the tray itself keeps a balloon up; nullopt: the balloon's own timeout.
    void setBalloonLifetime(std::optional<std::chrono::milliseconds> lifetime) { lifetime_ = lifetime; }

    [[nodiscard]] const std::vector<Call>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    [[nodiscard]] const Icon* icon(Hwnd hWnd, UInt id) const;
    [[nodiscard]] std::size_t iconCount() const { return icons_.size(); }

    // The user moves or clicks on the icon: posts its callback message with
    // the mouse message. False when the icon is not there or reports nothing.
    bool mouse(Hwnd hWnd, UInt id, UInt mouseMessage);
    // The user clicks the balloon. False when none is up.
    bool clickBalloon(Hwnd hWnd, UInt id);

private:
    using Key = std::pair<Hwnd, UInt>;
    // Ends the icon's balloon and reports how.
    void endBalloon(const Key& key, UInt notification);
    bool notify(const Key& key, UInt notification);

    SimEventLoop& loop_;          // not owned
    MessageWindows& windows_;     // not owned
    std::map<Key, Icon> icons_;
    std::vector<Call> calls_;
    bool trayAvailable_ = true;
    bool failCalls_ = false;
    std::optional<std::chrono::milliseconds> lifetime_;
};

}  // namespace sonivell::platform::sim
