/*
 * Stands in for the tray icon. Each state-changing call checks its preconditions, changes the
 * shown Icon only when they hold, and logs a Call with the outcome through record. User actions
 * are not delivered at once: they are posted to the SimEventLoop. Each posted closure holds a weak
 * pointer to alive_ and the generation_ of the moment it was posted. It does nothing if the object
 * is gone, if a show or hide has happened since, or if the icon is hidden. A balloon's timeout is
 * a scheduled event whose id is kept in balloonEnd_, so that hide, a new balloon or an early end
 * can cancel it.
 */
#include "platform/sim/SimTrayIcon.h"

#include <memory>
#include <type_traits>

namespace sonivell::platform::sim {

using std::chrono::milliseconds;

namespace {
// Used only when no test lifetime is set and the caller passes a timeout of 0.
constexpr milliseconds kDefaultBalloonLifetime{10000};
}  // namespace

struct SimTrayIcon::HostActivation {};

// The scheduled timeout captures this, so it is cancelled here; posted notices are guarded by
// alive_ instead.
SimTrayIcon::~SimTrayIcon() { loop_.cancel(balloonEnd_); }

// Returns the Call's own result so that each public call can log and return in one statement.
bool SimTrayIcon::record(Call call) {
    const bool result = call.result;
    calls_.push_back(std::move(call));
    return result;
}

template <typename Notice>
void SimTrayIcon::post(Notice notice) {
    // The handlers are shared with the posted event, so they survive a hide
    // that replaces them; the generation says whether they still listen.
    auto handlers = std::make_shared<Handlers>(handlers_);
    // The generation is captured by value. For example, a notice posted at generation 3 still
    // fires if nothing has changed, but a hide in between raises the generation to 4 and the
    // notice is dropped.
    loop_.post([this, alive = std::weak_ptr<bool>(alive_), handlers, generation = generation_, notice] {
        if (alive.expired() || generation != generation_ || !shown_) return;
        // The kind of notice is chosen at compile time: Activation, HostActivation, and anything
        // else, which here is BalloonEnd.
        if constexpr (std::is_same_v<Notice, Activation>) {
            if (handlers->activated) handlers->activated(notice);
        } else if constexpr (std::is_same_v<Notice, HostActivation>) {
            if (handlers->hostActivated) handlers->hostActivated();
        } else {
            if (handlers->balloonGone) handlers->balloonGone(notice);
        }
    });
}

bool SimTrayIcon::show(const std::string& tip, IconHandle picture, Handlers handlers) {
    // Showing an icon that is already shown fails and is logged with result false.
    const bool ok = !failCalls_ && !shown_;
    if (ok) {
        shown_ = true;
        ++generation_;
        // A fresh Icon, so no balloon state or old text survives from an earlier show.
        icon_ = Icon{};
        icon_.tip = tip;
        icon_.picture = picture;
        handlers_ = std::move(handlers);
    }
    return record({Op::Show, tip, picture, {}, {}, 0, ok});
}

bool SimTrayIcon::hide() {
    const bool ok = !failCalls_ && shown_;
    if (ok) {
        // The balloon's timeout is cancelled directly, with no BalloonEnd posted, because the
        // handlers are dropped too.
        loop_.cancel(balloonEnd_);
        balloonEnd_ = 0;
        shown_ = false;
        ++generation_;
        icon_ = Icon{};
        handlers_ = Handlers{};
    }
    return record({Op::Hide, {}, 0, {}, {}, 0, ok});
}

bool SimTrayIcon::setPicture(IconHandle picture) {
    // A zero picture handle is refused even when the icon is shown.
    const bool ok = !failCalls_ && shown_ && picture != 0;
    if (ok) icon_.picture = picture;
    return record({Op::SetPicture, {}, picture, {}, {}, 0, ok});
}

bool SimTrayIcon::setTip(const std::string& tip) {
    const bool ok = !failCalls_ && shown_;
    if (ok) icon_.tip = tip;
    return record({Op::SetTip, tip, 0, {}, {}, 0, ok});
}

bool SimTrayIcon::showBalloon(const std::string& title, const std::string& text, std::uint32_t timeoutMs) {
    const bool ok = !failCalls_ && shown_;
    if (ok) {
        // A balloon that replaces one still up cancels the old timeout, and no end is reported for
        // the old balloon.
        loop_.cancel(balloonEnd_);
        icon_.balloonShowing = true;
        icon_.balloonTitle = title;
        icon_.balloonText = text;
        // The lifetime comes first from setBalloonLifetime, then from the caller's timeout, then
        // from the 10 s default. For example, timeoutMs 0 with no test lifetime gives 10000 ms,
        // and timeoutMs 3000 gives 3000 ms.
        const milliseconds lifetime = lifetime_ ? *lifetime_ : timeoutMs > 0 ? milliseconds(timeoutMs) : kDefaultBalloonLifetime;
        balloonEnd_ = loop_.schedule(loop_.nowMicros() + lifetime, [this] { endBalloon(BalloonEnd::TimedOut); });
    }
    return record({Op::ShowBalloon, {}, 0, title, text, timeoutMs, ok});
}

bool SimTrayIcon::hideBalloon() {
    const bool ok = !failCalls_ && shown_;
    if (ok) endBalloon(BalloonEnd::Hidden);
    return record({Op::HideBalloon, {}, 0, {}, {}, 0, ok});
}

std::vector<SimTrayIcon::Call> SimTrayIcon::balloons() const {
    std::vector<Call> shown;
    for (const Call& call : calls_)
        if (call.op == Op::ShowBalloon) shown.push_back(call);
    return shown;
}

bool SimTrayIcon::activate(Activation activation) {
    if (!shown_) return false;
    post(activation);
    return true;
}

bool SimTrayIcon::clickBalloon() {
    // The Clicked notice is posted, so the handler runs only when the loop processes it.
    if (!shown_ || !icon_.balloonShowing) return false;
    endBalloon(BalloonEnd::Clicked);
    return true;
}

bool SimTrayIcon::activateByHost() {
    if (!shown_) return false;
    post(HostActivation{});
    return true;
}

bool SimTrayIcon::setMenuText(std::size_t index, const std::string& text) {
    // Works whether or not the icon is shown; only the index has to exist.
    if (index >= menu_.size()) return false;
    menu_[index].text = text;
    return true;
}

std::vector<std::string> SimTrayIcon::menuTexts() const {
    std::vector<std::string> texts;
    for (const MenuEntry& entry : menu_) texts.push_back(entry.text);
    return texts;
}

bool SimTrayIcon::chooseMenuEntry(const std::string& text) {
    if (!shown_) return false;
    for (const MenuEntry& entry : menu_) {
        if (entry.text != text) continue;
        // The entry's callback is copied into the event, so a later setMenu does not change which
        // callback runs.
        loop_.post([this, alive = std::weak_ptr<bool>(alive_), chosen = entry.chosen, generation = generation_] {
            if (alive.expired() || generation != generation_ || !shown_) return;
            if (chosen) chosen();
        });
        return true;
    }
    return false;
}

void SimTrayIcon::endBalloon(BalloonEnd how) {
    // Returns early when no balloon is up. So hideBalloon with none showing posts nothing, yet is
    // still logged as succeeding.
    if (!icon_.balloonShowing) return;
    loop_.cancel(balloonEnd_);
    balloonEnd_ = 0;
    icon_.balloonShowing = false;
    post(how);
}

}  // namespace sonivell::platform::sim
