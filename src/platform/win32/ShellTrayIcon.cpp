/*
 * The tray icon's implementation. A hidden window is made in the constructor, and trayProcedure
 * hands its messages to handle() through the window's user data; handle() sorts them into shell
 * callbacks, queued notices, the balloon timer and TaskbarCreated. No handler is called directly:
 * post() queues a closure tagged with generation_ and posts kNotice, and handle() runs one closure
 * per message only while the generation is unchanged and the icon is shown. inCall_ spans each
 * Shell_NotifyIconW call, and callbacks that arrive during one are posted again. iconId_ changes
 * with each show, so callbacks for an earlier icon are ignored.
 */
#include "platform/win32/ShellTrayIcon.h"

#include <algorithm>
#include <cwchar>

#include "platform/win32/TrayPictures.h"
#include "platform/win32/WideText.h"

#include "platform/win32/MessageOnlyWindow.h"
#include <shellapi.h>
#include <windowsx.h>

namespace sonivell::platform::win32 {

namespace {

constexpr wchar_t kClassName[] = L"SonivellTrayWindow";
// With version 4 the shell sends this message with the event in LOWORD(lParam), the icon's id in
// HIWORD and the place in wParam.
constexpr UINT kCallback = WM_APP + 1;  // the shell's notices
// One is posted for each queued notice, so handle() takes one closure from the front per message.
constexpr UINT kNotice = WM_APP + 2;    // our own queued notices
constexpr UINT_PTR kBalloonTimer = 1;
// Used when showBalloon gets a timeout of 0.
constexpr std::uint32_t kDefaultBalloonMs = 10000;

// Registered on the first call only (static local). It is 0 when registration failed, and every
// user checks for that.
UINT taskbarCreated() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

// A message that comes before the user data is set, or after the destructor has cleared it, goes
// to the default procedure.
LRESULT CALLBACK trayProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (auto* tray = reinterpret_cast<ShellTrayIcon*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return tray->handle(message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

// Copies text into a fixed field, cut to fit with its NUL.
template <std::size_t N>
void fill(wchar_t (&field)[N], const std::wstring& text) {
    // For example, 200 characters into szTip[128] keep the first 127 plus the NUL.
    const std::size_t n = std::min(text.size(), N - 1);
    std::wmemcpy(field, text.data(), n);
    field[n] = L'\0';
}

}  // namespace

ShellTrayIcon::ShellTrayIcon() : window_(createHiddenWindow(kClassName, &trayProcedure, this)) {
    // Explorer started as an administrator still reaches a normal user's
    // window with its broadcast.
    if (window_ && taskbarCreated() != 0)
        ChangeWindowMessageFilterEx(static_cast<HWND>(window_.get()), taskbarCreated(), MSGFLT_ALLOW, nullptr);
}

// The steps run in this order. hide() removes the shell's icon while the window still exists. The
// timer and the user data are cleared so that no late message reaches the object. The icons are
// destroyed last, once nothing shows them.
ShellTrayIcon::~ShellTrayIcon() {
    hide();
    if (window_) {
        KillTimer(static_cast<HWND>(window_.get()), kBalloonTimer);
        SetWindowLongPtrW(static_cast<HWND>(window_.get()), GWLP_USERDATA, 0);
    }
    window_.reset();
    for (const auto& [handle, icon] : icons_) DestroyIcon(static_cast<HICON>(icon));
}

unsigned ShellTrayIcon::callbackMessage() { return kCallback; }

// A null icon gets handle 0. nextIcon_ starts at 1, so no stored icon has 0, and 0 means "no
// picture" everywhere.
IconHandle ShellTrayIcon::addIcon(void* icon) {
    if (icon == nullptr) return 0;
    const IconHandle handle = nextIcon_++;
    icons_.emplace(handle, icon);
    return handle;
}

Picture ShellTrayIcon::programIcon() { return activityIcon(Activity::Idle); }

// Each activity is drawn once at the small-icon size and cached. When drawing fails the cached
// handle stays 0, the returned Picture carries 0, and the next call tries again.
Picture ShellTrayIcon::activityIcon(Activity activity) {
    auto& handle = activityIcons_[activity];
    if (handle == 0) handle = addIcon(drawProgramIcon(activity, GetSystemMetrics(SM_CXSMICON)));
    return {PictureType::Icon, handle};
}

bool ShellTrayIcon::isSystemTrayAvailable() const { return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr; }

// Reads tip_ and picture_, so callers store them first. The version is set only after a successful
// add, because handle() decodes the version-4 layout.
bool ShellTrayIcon::addToShell() {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = static_cast<HWND>(window_.get());
    data.uID = iconId_;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = kCallback;
    // No picture at all (drawing failed) still leaves an icon, an empty one.
    const auto icon = icons_.find(picture_);
    data.hIcon = icon != icons_.end() ? static_cast<HICON>(icon->second) : nullptr;
    fill(data.szTip, tip_);
    inCall_ = true;
    inShell_ = Shell_NotifyIconW(NIM_ADD, &data) != 0;
    if (inShell_) {
        data.uVersion = NOTIFYICON_VERSION_4;
        Shell_NotifyIconW(NIM_SETVERSION, &data);
    }
    inCall_ = false;
    return inShell_;
}

// When the shell does not hold the icon, the new tip or picture is already in tip_ or picture_,
// and the next addToShell uses it.
bool ShellTrayIcon::modify(unsigned flags) {
    if (!inShell_) return true;  // put in with everything when the tray comes
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = static_cast<HWND>(window_.get());
    data.uID = iconId_;
    data.uFlags = flags;
    // When the picture is not in icons_, NIF_ICON still goes with a null hIcon.
    if (const auto icon = icons_.find(picture_); (flags & NIF_ICON) && icon != icons_.end())
        data.hIcon = static_cast<HICON>(icon->second);
    if (flags & NIF_TIP) fill(data.szTip, tip_);
    inCall_ = true;
    const bool ok = Shell_NotifyIconW(NIM_MODIFY, &data) != 0;
    inCall_ = false;
    return ok;
}

// An unknown picture falls back to the program's icon. The new iconId_ makes callbacks for the
// previous icon miss, and the new generation drops notices queued before this show. If the show
// fails, handlers_ and shown_ are left unchanged.
bool ShellTrayIcon::show(const std::string& tip, IconHandle picture, Handlers handlers) {
    if (shown_ || !window_) return false;
    tip_ = toWideForDisplay(tip);
    picture_ = icons_.count(picture) != 0 ? picture : programIcon().handle;
    ++iconId_;
    ++generation_;
    // Without a tray yet, the icon waits for TaskbarCreated; a tray that
    // is there and refuses it is a failure.
    if (!addToShell() && isSystemTrayAvailable()) return false;
    handlers_ = std::move(handlers);
    shown_ = true;
    return true;
}

bool ShellTrayIcon::hide() {
    if (!shown_) return false;
    // The balloonGone notice queued here keeps the old generation, so the increment below drops
    // it.
    endBalloon(BalloonEnd::Hidden);  // a notice nobody hears any more
    shown_ = false;
    ++generation_;
    handlers_ = Handlers{};
    notices_.clear();
    if (inShell_) {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = static_cast<HWND>(window_.get());
        data.uID = iconId_;
        inCall_ = true;
        Shell_NotifyIconW(NIM_DELETE, &data);
        inCall_ = false;
        inShell_ = false;
    }
    return true;
}

// An unknown handle is refused and the picture stays as it was.
bool ShellTrayIcon::setPicture(IconHandle picture) {
    if (!shown_ || icons_.count(picture) == 0) return false;
    picture_ = picture;
    return modify(NIF_ICON);
}

bool ShellTrayIcon::setTip(const std::string& tip) {
    if (!shown_) return false;
    tip_ = toWideForDisplay(tip);
    return modify(NIF_TIP | NIF_SHOWTIP);
}

// The flag and the timer are set even when the shell does not hold the icon. A second balloon
// resets the same timer.
bool ShellTrayIcon::showBalloon(const std::string& title, const std::string& text, std::uint32_t timeoutMs) {
    if (!shown_) return false;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = static_cast<HWND>(window_.get());
    data.uID = iconId_;
    data.uFlags = NIF_INFO;
    fill(data.szInfoTitle, toWideForDisplay(title));
    fill(data.szInfo, toWideForDisplay(text));
    data.dwInfoFlags = NIIF_NONE;
    if (inShell_) {
        inCall_ = true;
        Shell_NotifyIconW(NIM_MODIFY, &data);
        inCall_ = false;
    }
    balloonShowing_ = true;
    // The shell decides a balloon's time itself since Vista: ours ends it.
    SetTimer(static_cast<HWND>(window_.get()), kBalloonTimer, timeoutMs > 0 ? timeoutMs : kDefaultBalloonMs, nullptr);
    return true;
}

bool ShellTrayIcon::hideBalloon() {
    if (!shown_) return false;
    endBalloon(BalloonEnd::Hidden);
    return true;
}

// balloonShowing_ makes the shell's timeout and our timer end a balloon only once. A clicked
// balloon is not cleared here; a timeout or a hide sends the empty text.
void ShellTrayIcon::endBalloon(BalloonEnd how) {
    if (!balloonShowing_) return;
    balloonShowing_ = false;
    KillTimer(static_cast<HWND>(window_.get()), kBalloonTimer);
    // An empty text takes the shell's balloon down.
    if (how != BalloonEnd::Clicked && inShell_) {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = static_cast<HWND>(window_.get());
        data.uID = iconId_;
        data.uFlags = NIF_INFO;
        inCall_ = true;
        Shell_NotifyIconW(NIM_MODIFY, &data);
        inCall_ = false;
    }
    // Delivered through the queue like every notice, so a hide drops it.
    post([this, how] {
        if (handlers_.balloonGone) handlers_.balloonGone(how);
    });
}

void ShellTrayIcon::setMenu(std::vector<MenuEntry> entries) { menu_ = std::move(entries); }

bool ShellTrayIcon::setMenuText(std::size_t index, const std::string& text) {
    if (index >= menu_.size()) return false;
    menu_[index].text = text;
    return true;
}

// The generation is taken now, not at delivery. The message carries nothing, because the queue's
// front is what runs.
void ShellTrayIcon::post(std::function<void()> notice) {
    notices_.emplace_back(generation_, std::move(notice));
    PostMessageW(static_cast<HWND>(window_.get()), kNotice, 0, 0);
}

// The popup is built anew from menu_ on each open. Ids are index + 1 because TrackPopupMenu with
// TPM_RETURNCMD returns 0 for no choice. For example, the third entry gets id 3, and a return of 3
// picks menu_[2].
void ShellTrayIcon::openMenu(int x, int y) {
    if (menu_.empty()) return;
    const HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    for (std::size_t i = 0; i < menu_.size(); ++i)
        AppendMenuW(menu, MF_STRING, i + 1, toWideForDisplay(menu_[i].text).c_str());
    const auto window = static_cast<HWND>(window_.get());
    // Without the foreground the menu would not close on a click elsewhere;
    // the posted message after it lets a second right click open it again.
    SetForegroundWindow(window);
    const auto chosen = static_cast<std::size_t>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, x, y, 0, window, nullptr));
    PostMessageW(window, WM_NULL, 0, 0);
    DestroyMenu(menu);
    if (chosen == 0 || chosen > menu_.size()) return;
    // Queued, like every notice: the menu is still closing.
    post([callback = menu_[chosen - 1].chosen] {
        if (callback) callback();
    });
}

void ShellTrayIcon::shellNotice(unsigned event, int x, int y) {
    // Every mouse message is reported as an action with its button. Only the context menu uses the
    // place.
    const auto activation = [this](MouseAction action, Button button) {
        post([this, action, button] {
            if (handlers_.activated) handlers_.activated(Activation{action, button});
        });
    };
    switch (event) {
        case WM_MOUSEMOVE: activation(MouseAction::Move, Button::Left); break;
        case WM_LBUTTONDOWN: activation(MouseAction::Down, Button::Left); break;
        case WM_LBUTTONUP: activation(MouseAction::Up, Button::Left); break;
        case WM_LBUTTONDBLCLK: activation(MouseAction::DoubleClick, Button::Left); break;
        case WM_RBUTTONDOWN: activation(MouseAction::Down, Button::Right); break;
        case WM_RBUTTONUP: activation(MouseAction::Up, Button::Right); break;
        case WM_RBUTTONDBLCLK: activation(MouseAction::DoubleClick, Button::Right); break;
        case WM_MBUTTONDOWN: activation(MouseAction::Down, Button::Middle); break;
        case WM_MBUTTONUP: activation(MouseAction::Up, Button::Middle); break;
        case WM_MBUTTONDBLCLK: activation(MouseAction::DoubleClick, Button::Middle); break;
        case WM_CONTEXTMENU: openMenu(x, y); break;
        case NIN_KEYSELECT:
            post([this] {
                if (handlers_.hostActivated) handlers_.hostActivated();
            });
            break;
        case NIN_BALLOONUSERCLICK: endBalloon(BalloonEnd::Clicked); break;
        case NIN_BALLOONTIMEOUT: endBalloon(BalloonEnd::TimedOut); break;
        default: break;  // NIN_SELECT follows the clicks already told; NIN_BALLOONSHOW, ...
    }
}

std::intptr_t ShellTrayIcon::handle(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    const auto window = static_cast<HWND>(window_.get());
    if (message == kCallback) {
        // A notice the shell sent while we were calling it waits for the loop.
        if (inCall_) {
            // Posting it again delays the notice until after Shell_NotifyIconW has returned, so
            // nothing runs inside that call.
            PostMessageW(window, message, wParam, lParam);
            return 0;
        }
        // Version 4: the event and the icon in lParam, the place in wParam.
        if (shown_ && HIWORD(lParam) == iconId_)
            shellNotice(LOWORD(lParam), GET_X_LPARAM(wParam), GET_Y_LPARAM(wParam));
        return 0;
    }
    if (message == kNotice) {
        // The queue is empty when hide() has cleared it but the posted messages still arrive.
        if (notices_.empty()) return 0;
        auto [generation, notice] = std::move(notices_.front());
        notices_.pop_front();
        if (generation == generation_ && shown_) notice();
        return 0;
    }
    if (message == WM_TIMER && wParam == kBalloonTimer) {
        endBalloon(BalloonEnd::TimedOut);
        return 0;
    }
    // The check for 0 matters because taskbarCreated() returns 0 when registration failed. Without
    // it, the WM_NULL (0) that openMenu posts would be taken for TaskbarCreated.
    if (message != 0 && message == taskbarCreated()) {
        // Explorer (again): whatever it held is gone.
        inShell_ = false;
        // Only a shown icon is put back, and the counter grows only when the shell accepts it.
        if (shown_ && addToShell()) ++reAdded_;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace sonivell::platform::win32
