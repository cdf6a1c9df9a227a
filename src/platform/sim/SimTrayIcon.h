#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/TrayIcon.h"
#include "platform/sim/SimEventLoop.h"

namespace sonivell::platform::sim {

// A tray icon that records every call and reports the user's actions the way
// the real one does: posted to the event loop, delivered to the handlers of
// the icon that is shown, dropped once it is hidden. A balloon ends by
// itself after its timeout (10 s when it names none), as the real one does,
// unless a test sets another lifetime.
class SimTrayIcon final : public TrayIcon {
public:
    static constexpr IconHandle kProgramIconHandle = 0x7001;
    static constexpr IconHandle kListeningIconHandle = 0x7002;
    static constexpr IconHandle kRecordingIconHandle = 0x7003;

    enum class Op { Show, Hide, SetPicture, SetTip, ShowBalloon, HideBalloon };
    struct Call {
        Op op;
        std::string tip;             // Show, SetTip
        IconHandle picture = 0;      // Show, SetPicture
        std::string balloonTitle;    // ShowBalloon
        std::string balloonText;     // ShowBalloon
        std::uint32_t timeoutMs = 0; // ShowBalloon
        bool result = false;
    };
    // What the tray shows.
    struct Icon {
        std::string tip;
        IconHandle picture = 0;
        bool balloonShowing = false;
        std::string balloonTitle;
        std::string balloonText;
    };

    explicit SimTrayIcon(SimEventLoop& loop) : loop_(loop) {}
    ~SimTrayIcon() override;

    bool show(const std::string& tip, IconHandle picture, Handlers handlers) override;
    bool hide() override;
    bool setPicture(IconHandle picture) override;
    bool setTip(const std::string& tip) override;
    bool showBalloon(const std::string& title, const std::string& text, std::uint32_t timeoutMs) override;
    bool hideBalloon() override;
    [[nodiscard]] bool isSystemTrayAvailable() const override { return trayAvailable_; }
    [[nodiscard]] Picture programIcon() override { return {PictureType::Icon, kProgramIconHandle}; }
    [[nodiscard]] Picture activityIcon(Activity activity) override {
        switch (activity) {
            case Activity::Listening: return {PictureType::Icon, kListeningIconHandle};
            case Activity::Recording: return {PictureType::Icon, kRecordingIconHandle};
            case Activity::Idle: break;
        }
        return programIcon();
    }
    void setMenu(std::vector<MenuEntry> entries) override { menu_ = std::move(entries); }
    bool setMenuText(std::size_t index, const std::string& text) override;

    // Test hooks.
    void setSystemTrayAvailable(bool available) { trayAvailable_ = available; }
    // Every call fails and changes nothing (no tray host running).
    void failCalls(bool fail) { failCalls_ = fail; }
    // How long the tray itself keeps a balloon up; nullopt: the balloon's own timeout.
    void setBalloonLifetime(std::optional<std::chrono::milliseconds> lifetime) { lifetime_ = lifetime; }

    [[nodiscard]] const std::vector<Call>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    // The icon as the tray shows it; nullptr while it is not in the tray.
    [[nodiscard]] const Icon* icon() const { return shown_ ? &icon_ : nullptr; }
    [[nodiscard]] bool isShown() const { return shown_; }
    // The balloons asked for (those the tray took and those it refused).
    [[nodiscard]] std::vector<Call> balloons() const;

    // The user moves or clicks on the icon: the notice is posted. False when
    // the icon is not in the tray.
    bool activate(Activation activation);
    // The user clicks the balloon. False when none is up.
    bool clickBalloon();
    // A StatusNotifierItem host's click (its Activate call): the notice is
    // posted. False when the icon is not in the tray.
    bool activateByHost();
    // The context menu's texts, in order.
    [[nodiscard]] std::vector<std::string> menuTexts() const;
    // The user picks the menu entry with that text: its call is posted.
    // False when the icon is not in the tray or has no such entry.
    bool chooseMenuEntry(const std::string& text);

private:
    struct HostActivation;
    bool record(Call call);
    // Ends the balloon and reports how.
    void endBalloon(BalloonEnd how);
    // Posts a notice for the icon as it is shown now.
    template <typename Notice>
    void post(Notice notice);

    SimEventLoop& loop_;  // not owned
    bool shown_ = false;
    Icon icon_;
    Handlers handlers_;
    // Counts show and hide, so a notice posted before a hide is dropped.
    std::uint64_t generation_ = 0;
    SimEventLoop::EventId balloonEnd_ = 0;
    // Notices still queued when this object goes find it gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<Call> calls_;
    bool trayAvailable_ = true;
    bool failCalls_ = false;
    std::optional<std::chrono::milliseconds> lifetime_;
    std::vector<MenuEntry> menu_;
};

}  // namespace sonivell::platform::sim
