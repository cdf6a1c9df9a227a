/*
 * Maps the shell notify-icon calls onto QSystemTrayIcon. Each (window, id) key owns an Icon
 * holding its tray icon, a balloon timer, its callback message and two flags. shellNotifyIcon
 * adds, modifies or deletes these entries and applies whichever fields the flags select. Qt's
 * activation signals, balloon clicks and the timer are turned into notifications, which notify
 * posts to the key's window through MessageWindows. Images are registered with addImage and looked
 * up by hIcon, and the program's own image is registered on first use.
 */
#include "platform/linux/QtNotifyIcons.h"

#include <QSystemTrayIcon>
#include <QTimer>

namespace sonivell::platform::linux_ {

namespace {

// How long a balloon stays when the call names no time.
constexpr int kDefaultBalloonMs = 10000;

// A field's text as Qt shows it. A field cut at its size may end inside a
// character; that partial character is dropped rather than shown broken.
QString fieldText(std::string text) {
    // lead walks back over continuation bytes to the last lead byte. Example: text ending in 0xE2
    // 0x82 has a lead needing 3 bytes with only 2 present, so both are cut; ending in 0xE2 0x82
    // 0xAC, the text is kept whole.
    std::size_t lead = text.size();
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead > 0) {
        const auto c = static_cast<unsigned char>(text[lead - 1]);
        const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (text.size() - (lead - 1) < need) text.resize(lead - 1);
    }
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// balloonShowing lets endBalloon act at most once per balloon.
struct QtNotifyIcons::Icon {
    std::unique_ptr<QSystemTrayIcon> tray = std::make_unique<QSystemTrayIcon>();
    QTimer balloonTimer;
    UInt callbackMessage = 0;
    bool hasImage = false;
    bool balloonShowing = false;
};

QtNotifyIcons::QtNotifyIcons(MessageWindows& windows) : windows_(windows) {}

// Hides each tray icon without ending its balloon, so no notification is posted on destruction.
QtNotifyIcons::~QtNotifyIcons() {
    for (auto& [key, icon] : icons_) icon->tray->hide();
}

bool QtNotifyIcons::isSystemTrayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

IconHandle QtNotifyIcons::addImage(const QIcon& image) {
    // Handles start at 1, which leaves 0 free to mean none, as programImage_ uses it.
    const IconHandle handle = nextImage_++;
    images_.emplace(handle, image);
    return handle;
}

Picture QtNotifyIcons::programIcon() {
    if (programImage_ == 0) programImage_ = addImage(QIcon(QStringLiteral(":/sonivell.svg")));
    return {PictureType::Icon, programImage_};
}

const QIcon* QtNotifyIcons::image(IconHandle handle) const {
    const auto it = images_.find(handle);
    return it == images_.end() ? nullptr : &it->second;
}

QSystemTrayIcon* QtNotifyIcons::trayIcon(Hwnd hWnd, UInt id) const {
    const auto it = icons_.find({hWnd, id});
    return it == icons_.end() ? nullptr : it->second->tray.get();
}

bool QtNotifyIcons::shellNotifyIcon(UInt message, const NotifyIconData& data) {
    if (data.cbSize != kNotifyIconDataSize) return false;
    const Key key{data.hWnd, data.uID};
    auto it = icons_.find(key);

    if (message == NIM_DELETE) {
        if (it == icons_.end()) return false;
        // Ended before the erase, because notify finds the callback message through icons_.
        endBalloon(key, NIN_BALLOONHIDE);
        it->second->tray->hide();
        icons_.erase(it);
        return true;
    }
    if (message != NIM_ADD && message != NIM_MODIFY) return false;
    // NIM_ADD needs an unknown key and NIM_MODIFY a known one.
    if ((message == NIM_ADD) == (it != icons_.end())) return false;

    if (message == NIM_ADD) {
        auto icon = std::make_unique<Icon>();
        QSystemTrayIcon* tray = icon->tray.get();
        // Connected with the tray as context, so these handlers go with the tray; a plain click
        // becomes a down/up pair.
        QObject::connect(tray, &QSystemTrayIcon::activated, tray, [this, key](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
                case QSystemTrayIcon::Trigger:
                    notify(key, WM_LBUTTONDOWN);
                    notify(key, WM_LBUTTONUP);
                    break;
                case QSystemTrayIcon::DoubleClick: notify(key, WM_LBUTTONDBLCLK); break;
                case QSystemTrayIcon::Context:
                    notify(key, WM_RBUTTONDOWN);
                    notify(key, WM_RBUTTONUP);
                    break;
                case QSystemTrayIcon::MiddleClick:
                    notify(key, WM_MBUTTONDOWN);
                    notify(key, WM_MBUTTONUP);
                    break;
                case QSystemTrayIcon::Unknown: break;
            }
        });
        QObject::connect(tray, &QSystemTrayIcon::messageClicked, tray,
                         [this, key] { endBalloon(key, NIN_BALLOONUSERCLICK); });
        // Qt does not say when a balloon goes by itself; it goes after its time.
        icon->balloonTimer.setSingleShot(true);
        QObject::connect(&icon->balloonTimer, &QTimer::timeout, tray,
                         [this, key] { endBalloon(key, NIN_BALLOONTIMEOUT); });
        it = icons_.emplace(key, std::move(icon)).first;
    }

    Icon& icon = *it->second;
    // While the callback message is 0, its initial value, notify posts nothing.
    if (data.uFlags & NIF_MESSAGE) icon.callbackMessage = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON) {
        // An hIcon that was never registered is ignored, and the previous image stays.
        if (const QIcon* picture = image(data.hIcon)) {
            icon.tray->setIcon(*picture);
            icon.hasImage = true;
        }
    }
    if (data.uFlags & NIF_TIP) icon.tray->setToolTip(fieldText(textFieldValue(data.szTip)));
    if (message == NIM_ADD) {
        // Qt cannot show an icon without an image: until one is given, the
        // program's own stands in, so the icon is never an invisible slot.
        if (!icon.hasImage) icon.tray->setIcon(*image(programIcon().handle));
        icon.tray->show();
    }
    if (data.uFlags & NIF_INFO) {
        const QString title = fieldText(textFieldValue(data.szInfoTitle));
        const QString text = fieldText(textFieldValue(data.szInfo));
        if (title.isEmpty() && text.isEmpty()) {
            endBalloon(key, NIN_BALLOONHIDE);
        } else {
            // Example: a uTimeout of 5000 shows the balloon for 5000 ms; 0, or a value above
            // INT32_MAX, gives 10000 ms.
            const int ms = data.uTimeout > 0 && data.uTimeout <= INT32_MAX ? static_cast<int>(data.uTimeout)
                                                                             : kDefaultBalloonMs;
            icon.tray->showMessage(title, text, QSystemTrayIcon::NoIcon, ms);
            icon.balloonShowing = true;
            // A new balloon over one already showing restarts the timer and posts nothing for the
            // replaced balloon.
            icon.balloonTimer.start(ms);
        }
    }
    return true;
}

void QtNotifyIcons::endBalloon(const Key& key, UInt notification) {
    const auto it = icons_.find(key);
    if (it == icons_.end() || !it->second->balloonShowing) return;
    Icon& icon = *it->second;
    icon.balloonShowing = false;
    icon.balloonTimer.stop();
    // An empty message takes Qt's balloon down.
    if (notification == NIN_BALLOONHIDE) icon.tray->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, 0);
    notify(key, notification);
}

void QtNotifyIcons::notify(const Key& key, UInt notification) {
    const auto it = icons_.find(key);
    if (it == icons_.end() || it->second->callbackMessage == 0) return;
    // wParam carries the icon's id and lParam the notification code.
    windows_.postMessage(key.first, it->second->callbackMessage, key.second, static_cast<LParam>(notification));
}

}  // namespace sonivell::platform::linux_
