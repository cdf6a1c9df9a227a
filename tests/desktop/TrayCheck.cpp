// Puts the program's tray icon into whatever tray the desktop has and
// reports what reaches the control, one line per event, for a look at the
// real thing (see tray_check.sh). Ends after a left double-click, or with
// status 1 when none came within the time given (seconds, default 30).
// With --balloon it shows the minimise balloon once the icon is in place.

#include <QApplication>
#include <QSystemTrayIcon>
#include <cstdio>
#include <cstring>
#include <string>

#include "desktop/cSysTray.h"
#include "platform/linux/QtEventLoop.h"
#include "platform/linux/QtTrayIcon.h"

using namespace std::chrono_literals;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    bool balloon = false;
    int seconds = 30;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--balloon") == 0)
            balloon = true;
        else
            seconds = std::atoi(argv[i]);
    }

    sonivell::platform::linux_::QtEventLoop loop;
    sonivell::platform::linux_::QtTrayIcon shell;
    sonivell::cSysTray tray(shell, loop);

    bool doubleClicked = false;
    auto say = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    tray.MouseDown = [&](std::int16_t b, std::int32_t id) { say("MouseDown " + std::to_string(b) + " " + std::to_string(id)); };
    tray.MouseUp = [&](std::int16_t b, std::int32_t id) { say("MouseUp " + std::to_string(b) + " " + std::to_string(id)); };
    tray.MouseMove = [&](std::int32_t id) { say("MouseMove " + std::to_string(id)); };
    tray.MouseDblClick = [&](std::int16_t b, std::int32_t id) {
        say("MouseDblClick " + std::to_string(b) + " " + std::to_string(id));
        if (b == 1) doubleClicked = true;
    };

    say(std::string("tray available: ") + (shell.isSystemTrayAvailable() ? "yes" : "no"));
    tray.setTrayIcon(shell.programIcon());
    tray.setTrayTip("Sonivell");
    tray.setInTray(true);
    say("in tray");
    if (balloon) {
        loop.waitFor(1s, [] { return false; });
        tray.ShowBalloon(
            "has been minimized to the system tray.\r\nClick on the blue 'T' icon (T for Tarnwheel) to bring the "
            "software back.",
            "Sonivell", 5, true);
        say(std::string("balloon done, showing: ") + (tray.balloonShowing() ? "yes" : "no"));
    }
    loop.waitFor(std::chrono::seconds(seconds), [&] { return doubleClicked; });
    tray.setInTray(false);
    say(doubleClicked ? "done" : "no double-click");
    return doubleClicked ? 0 : 1;
}
