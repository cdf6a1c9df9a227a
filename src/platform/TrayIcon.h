#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Picture.h"

namespace sonivell::platform {

// One icon in the desktop's tray (notification area), with its tip and its
// balloon. Calls and notices belong to the GUI thread.
//
// Notices (a mouse action on the icon, the end of a balloon) go to the
// handlers given to show(). They are delivered later, from the event loop,
// never from inside a call of this interface; none is delivered once hide()
// has been called, not even one that was already queued.
class TrayIcon {
public:
    enum class Button : std::uint8_t { Left, Right, Middle };
    enum class MouseAction : std::uint8_t { Move, Down, Up, DoubleClick };
    struct Activation {
        MouseAction action;
        Button button;
        bool operator==(const Activation&) const = default;
    };
    // How a balloon went: the user clicked it, its time ran out, or it was
    // taken down (hideBalloon, hide).
    enum class BalloonEnd : std::uint8_t { Clicked, TimedOut, Hidden };
    struct Handlers {
        std::function<void(Activation)> activated;
        std::function<void(BalloonEnd)> balloonGone;
        // The tray host asked the program to come forward: a click on a
        // StatusNotifierItem host, which reports no mouse buttons and never
        // a double-click. XEmbed trays report their clicks as mouse actions.
        std::function<void()> hostActivated;
    };
    // One entry of the icon's context menu; chosen is called from the event
    // loop when the user picks it.
    struct MenuEntry {
        std::string text;
        std::function<void()> chosen;
    };

    virtual ~TrayIcon() = default;

    // Puts the icon into the tray with the tip ("" for none) and the picture
    // (0 for none: the program's own stands in). False when it is already
    // there or the tray refuses it.
    virtual bool show(const std::string& tip, IconHandle picture, Handlers handlers) = 0;
    // Takes the icon out, with its balloon. False when it is not there.
    virtual bool hide() = 0;
    // Change the shown icon's picture or tip. False when the icon is not
    // there (nothing changes) or the picture is unknown.
    virtual bool setPicture(IconHandle picture) = 0;
    virtual bool setTip(const std::string& tip) = 0;
    // Shows a balloon at the icon, replacing one that is up. It stays
    // timeoutMs milliseconds (0: the tray's own default) unless the user
    // clicks it or it is taken down; its end is a balloonGone notice. False
    // when the icon is not there: nothing is shown and no notice follows.
    virtual bool showBalloon(const std::string& title, const std::string& text, std::uint32_t timeoutMs) = 0;
    // Takes the balloon down (a BalloonEnd::Hidden notice when one was up).
    // False when the icon is not there.
    virtual bool hideBalloon() = 0;

    // The icon's context menu (a right click, or the host's own menu),
    // replacing the one set before; an empty list takes it away. It lasts
    // across hide and show.
    virtual void setMenu(std::vector<MenuEntry> entries) = 0;
    // Changes the text of entry `index`; false when there is no such entry.
    virtual bool setMenuText(std::size_t index, const std::string& text) = 0;

    // True when the desktop currently has a tray to show icons in.
    [[nodiscard]] virtual bool isSystemTrayAvailable() const = 0;
    // The program's own icon (the blue "T"), as a picture for the tray.
    [[nodiscard]] virtual Picture programIcon() = 0;
    // What the program is doing, as the icon tells it.
    enum class Activity : std::uint8_t { Idle, Listening, Recording };
    // The blue "T" for that activity: Idle is programIcon() itself,
    // Listening adds a green dot and Recording a red one, so the three can
    // be told apart at a glance (and without colour, by the dot's shape).
    [[nodiscard]] virtual Picture activityIcon(Activity activity) = 0;
};

}  // namespace sonivell::platform
