#pragma once

class QWidget;

namespace sonivell::qt {

// On X11 a launcher's startup id (DESKTOP_STARTUP_ID, which a later start
// passed on) carries the time of the user's click ("..._TIME<n>"): a window
// that asks to be activated with that time passes the window manager's
// focus-stealing prevention, and the launcher's startup notification ends.
// Does that for the window and takes the id; nothing without an id, off X11
// or before the window exists on the display.
void ActivateWithStartupId(QWidget& window);

}  // namespace sonivell::qt
