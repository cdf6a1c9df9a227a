/*
 * Simulates the notification area's icons, keyed by window and icon ID, each keeping its callback
 * message, icon, tip and balloon state. A balloon's end is scheduled on the event loop; ending it
 * by timeout, hiding, deletion or click posts the icon's callback message, with the icon ID as
 * wParam and the notification as lParam. The destructor cancels pending ends because their
 * callbacks capture this.
 */
#include "platform/sim/SimNotifyIcons.h"

namespace sonivell::platform::sim {

using std::chrono::milliseconds;

SimNotifyIcons::~SimNotifyIcons() {
    for (auto& [key, icon] : icons_) loop_.cancel(icon.balloonEnd);
}

bool SimNotifyIcons::shellNotifyIcon(UInt message, const NotifyIconData& data) {
    const Key key{data.hWnd, data.uID};
    bool result = false;
    // A wrong cbSize or injected failure changes nothing and returns false, but the call is still
    // logged below.
    if (!failCalls_ && data.cbSize == kNotifyIconDataSize) {
        const auto it = icons_.find(key);
        switch (message) {
            case NIM_ADD:
            case NIM_MODIFY: {
                // NIM_ADD needs the icon absent and NIM_MODIFY needs it present; the opposite case
                // fails without changes.
                if ((message == NIM_ADD) == (it != icons_.end())) break;
                Icon& icon = icons_[key];
                if (data.uFlags & NIF_MESSAGE) icon.callbackMessage = data.uCallbackMessage;
                if (data.uFlags & NIF_ICON) icon.icon = data.hIcon;
                if (data.uFlags & NIF_TIP) icon.tip = textFieldValue(data.szTip);
                if (data.uFlags & NIF_INFO) {
                    const std::string title = textFieldValue(data.szInfoTitle);
                    const std::string text = textFieldValue(data.szInfo);
                    // Empty title and text hide a balloon that is up; a new balloon replaces any
                    // current one by cancelling its timer, with no hide reported.
                    if (title.empty() && text.empty()) {
                        if (icon.balloonShowing) endBalloon(key, NIN_BALLOONHIDE);
                    } else {
                        loop_.cancel(icon.balloonEnd);
                        icon.balloonShowing = true;
                        icon.balloonTitle = title;
                        icon.balloonText = text;
                        // The test's lifetime wins, then uTimeout in milliseconds; uTimeout 0
                        // gives 10000.
                        const milliseconds lifetime =
                            lifetime_ ? *lifetime_ : milliseconds(data.uTimeout > 0 ? data.uTimeout : 10000);
                        icon.balloonEnd = loop_.schedule(loop_.nowMicros() + lifetime,
                                                         [this, key] { endBalloon(key, NIN_BALLOONTIMEOUT); });
                    }
                }
                result = true;
                break;
            }
            case NIM_DELETE:
                if (it == icons_.end()) break;
                // The hide is posted before erasing, since notify needs the icon's callback
                // message.
                if (it->second.balloonShowing) endBalloon(key, NIN_BALLOONHIDE);
                icons_.erase(key);
                result = true;
                break;
            default: break;
        }
    }
    calls_.push_back({message, data, result});
    return result;
}

const SimNotifyIcons::Icon* SimNotifyIcons::icon(Hwnd hWnd, UInt id) const {
    const auto it = icons_.find({hWnd, id});
    return it == icons_.end() ? nullptr : &it->second;
}

bool SimNotifyIcons::mouse(Hwnd hWnd, UInt id, UInt mouseMessage) { return notify({hWnd, id}, mouseMessage); }

bool SimNotifyIcons::clickBalloon(Hwnd hWnd, UInt id) {
    const Icon* found = icon(hWnd, id);
    if (!found || !found->balloonShowing) return false;
    endBalloon({hWnd, id}, NIN_BALLOONUSERCLICK);
    return true;
}

void SimNotifyIcons::endBalloon(const Key& key, UInt notification) {
    const auto it = icons_.find(key);
    // Already ended balloons are ignored, so a timeout after a click reports nothing.
    if (it == icons_.end() || !it->second.balloonShowing) return;
    loop_.cancel(it->second.balloonEnd);
    it->second.balloonEnd = 0;
    it->second.balloonShowing = false;
    notify(key, notification);
}

bool SimNotifyIcons::notify(const Key& key, UInt notification) {
    const auto it = icons_.find(key);
    // A callback message of 0 means none was set, so nothing is posted and the result is false.
    if (it == icons_.end() || it->second.callbackMessage == 0) return false;
    return windows_.postMessage(key.first, it->second.callbackMessage, key.second, static_cast<LParam>(notification));
}

}  // namespace sonivell::platform::sim
