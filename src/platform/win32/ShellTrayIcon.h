#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/TrayIcon.h"
#include "platform/win32/Handles.h"

namespace sonivell::platform::win32 {

// The tray icon through Shell_NotifyIconW with NOTIFYICON_VERSION_4, on a
// hidden window of its own that receives the shell's notices. Mouse actions
// arrive as the shell reports them (moves, downs, ups, double-clicks of
// each button); the keyboard's activation (NIN_KEYSELECT) is a hostActivated
// notice. The context menu opens on WM_CONTEXTMENU, after the window took
// the foreground so that a click elsewhere closes it. When Explorer starts
// again it broadcasts "TaskbarCreated" and the icon is put back with its
// picture and tip; an icon shown before any tray existed appears the same
// way. Balloons carry no icon; one that the shell does not end ends after
// its time (TimedOut). Calls and notices belong to the thread that made it.
class ShellTrayIcon final : public TrayIcon {
public:
    ShellTrayIcon();
    ~ShellTrayIcon() override;
    ShellTrayIcon(const ShellTrayIcon&) = delete;
    ShellTrayIcon& operator=(const ShellTrayIcon&) = delete;

    bool show(const std::string& tip, IconHandle picture, Handlers handlers) override;
    bool hide() override;
    bool setPicture(IconHandle picture) override;
    bool setTip(const std::string& tip) override;
    bool showBalloon(const std::string& title, const std::string& text, std::uint32_t timeoutMs) override;
    bool hideBalloon() override;
    void setMenu(std::vector<MenuEntry> entries) override;
    bool setMenuText(std::size_t index, const std::string& text) override;
    [[nodiscard]] bool isSystemTrayAvailable() const override;
    [[nodiscard]] Picture programIcon() override;
    [[nodiscard]] Picture activityIcon(Activity activity) override;

    // Takes an icon (HICON) to show; the handle lasts, and the icon is
    // destroyed, with this object.
    IconHandle addIcon(void* icon);

    // What the shell sees, for tests: the window its notices go to, the
    // message they come as, and the icon's identifier there.
    [[nodiscard]] void* window() const { return window_.get(); }
    [[nodiscard]] static unsigned callbackMessage();
    [[nodiscard]] unsigned iconId() const { return iconId_; }
    // How often the icon was put back after the tray came (again).
    [[nodiscard]] int timesReAdded() const { return reAdded_; }

    // The window's procedure.
    std::intptr_t handle(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

private:
    enum class Notice : std::uint8_t { Activation, HostActivation, BalloonEnd, MenuChoice };
    bool addToShell();
    bool modify(unsigned flags);
    void shellNotice(unsigned event, int x, int y);
    void openMenu(int x, int y);
    void endBalloon(BalloonEnd how);
    // Queues a notice for the event loop; it is dropped when the icon is
    // hidden (or shown anew) before it is delivered.
    void post(std::function<void()> notice);

    UniqueWindow window_;
    Handlers handlers_;
    bool shown_ = false;      // between show and hide
    bool inShell_ = false;    // the shell holds the icon now
    bool inCall_ = false;     // inside a Shell_NotifyIcon call
    bool balloonShowing_ = false;
    unsigned iconId_ = 0;     // a new one for each show
    std::uint64_t generation_ = 0;
    std::wstring tip_;
    IconHandle picture_ = 0;
    int reAdded_ = 0;
    std::vector<MenuEntry> menu_;
    std::deque<std::pair<std::uint64_t, std::function<void()>>> notices_;
    std::map<IconHandle, void*> icons_;  // owned HICONs
    IconHandle nextIcon_ = 1;
    std::map<Activity, IconHandle> activityIcons_;
};

}  // namespace sonivell::platform::win32
