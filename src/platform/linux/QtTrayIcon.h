#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include <QIcon>
#include <QTimer>

#include "platform/TrayIcon.h"
#include "platform/linux/StatusNotifierItem.h"

class QMenu;
class QSystemTrayIcon;

namespace sonivell::platform::linux_ {

// The tray icon through QSystemTrayIcon. Qt reports activations, not mouse
// buttons: a click arrives as a left Down and Up, a double-click as a left
// DoubleClick, the context click as a right Down and Up, a middle click as a
// middle Down and Up; there are no mouse moves. On a StatusNotifierItem host
// (D-Bus) the host's Activate call is a click and no double-click ever
// comes: there a click is also a hostActivated notice. Qt does not say when a
// balloon goes by itself: it counts as timed out after its time. Needs a
// QApplication.
//
// Qt decides once, as the icon is made, whether it goes to a
// StatusNotifierItem host: when none was there, an item of our own stands in
// for it on every host that appears later (and again when one comes back),
// and Qt's own icon steps aside while a host shows that item.
class QtTrayIcon final : public TrayIcon {
public:
    QtTrayIcon();
    ~QtTrayIcon() override;
    QtTrayIcon(const QtTrayIcon&) = delete;
    QtTrayIcon& operator=(const QtTrayIcon&) = delete;

    // The icon appears once the desktop has a tray, even if it starts later.
    bool show(const std::string& tip, IconHandle picture, Handlers handlers) override;
    bool hide() override;
    bool setPicture(IconHandle picture) override;
    bool setTip(const std::string& tip) override;
    bool showBalloon(const std::string& title, const std::string& text, std::uint32_t timeoutMs) override;
    bool hideBalloon() override;
    [[nodiscard]] bool isSystemTrayAvailable() const override;
    [[nodiscard]] Picture programIcon() override;
    [[nodiscard]] Picture activityIcon(Activity activity) override;
    void setMenu(std::vector<MenuEntry> entries) override;
    bool setMenuText(std::size_t index, const std::string& text) override;

    // Whether Qt put the icon on a StatusNotifierItem host: decided, as Qt
    // decides it, when this object is made (a StatusNotifierWatcher on the
    // session bus).
    [[nodiscard]] bool onStatusNotifierHost() const { return statusNotifierHost_; }
    // The stand-in item for a host that came later; null where Qt's own icon
    // is on a host.
    [[nodiscard]] StatusNotifierItem* lateItem() const { return lateItem_.get(); }

    // Registers an image for a picture handle; the handle lasts as long as this object.
    IconHandle addImage(const QIcon& image);
    // The Qt icon while it is in the tray; nullptr otherwise.
    [[nodiscard]] QSystemTrayIcon* systemTrayIcon() const;

private:
    template <typename Notice>
    void post(Notice notice);
    void endBalloon(BalloonEnd how);
    [[nodiscard]] const QIcon* image(IconHandle handle) const;

    // Before the icon, which uses it.
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    bool statusNotifierHost_ = false;
    std::unique_ptr<StatusNotifierItem> lateItem_;
    QTimer balloonTimer_;
    bool shown_ = false;
    bool balloonShowing_ = false;
    Handlers handlers_;
    // Counts show and hide, so a notice queued before a hide is dropped.
    std::uint64_t generation_ = 0;
    std::map<IconHandle, QIcon> images_;
    IconHandle nextImage_ = 1;
    IconHandle programImage_ = 0;
    IconHandle listeningImage_ = 0;
    IconHandle recordingImage_ = 0;
};

}  // namespace sonivell::platform::linux_
