#pragma once

#include <map>
#include <memory>
#include <utility>

#include <QIcon>

#include "platform/MessageWindows.h"
#include "platform/NotifyIcons.h"

class QSystemTrayIcon;

namespace sonivell::platform::linux_ {

// The notification area through QSystemTrayIcon. Clicks arrive at the icon's
// window as its callback message: a click as WM_LBUTTONDOWN and
// WM_LBUTTONUP, a double-click as WM_LBUTTONDBLCLK, the context click as
// WM_RBUTTONDOWN and WM_RBUTTONUP, a middle click as WM_MBUTTONDOWN and
// WM_MBUTTONUP; Qt reports no mouse moves. A clicked balloon gives
// NIN_BALLOONUSERCLICK, one that ran its time NIN_BALLOONTIMEOUT, one taken
// down or deleted with its icon NIN_BALLOONHIDE. Needs a QApplication.
class QtNotifyIcons final : public NotifyIcons {
public:
    explicit QtNotifyIcons(MessageWindows& windows);
    ~QtNotifyIcons() override;

    // Added icons appear once the desktop has a tray, even if it starts later.
    bool shellNotifyIcon(UInt message, const NotifyIconData& data) override;
    bool isSystemTrayAvailable() const override;
    Picture programIcon() override;

    // Registers an image for hIcon; the handle lasts as long as this object.
    IconHandle addImage(const QIcon& image);
    // The Qt icon shown for the window and identifier; nullptr when none.
    [[nodiscard]] QSystemTrayIcon* trayIcon(Hwnd hWnd, UInt id) const;

private:
    struct Icon;
    using Key = std::pair<Hwnd, UInt>;

    void notify(const Key& key, UInt notification);
    void endBalloon(const Key& key, UInt notification);
    [[nodiscard]] const QIcon* image(IconHandle handle) const;

    MessageWindows& windows_;  // not owned
    std::map<Key, std::unique_ptr<Icon>> icons_;
    std::map<IconHandle, QIcon> images_;
    IconHandle nextImage_ = 1;
    IconHandle programImage_ = 0;
};

}  // namespace sonivell::platform::linux_
