#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sonivell::platform::linux_ {

// What a launcher gives a program it starts so that the desktop lets the
// program's window come forward: an xdg-activation token on Wayland
// (XDG_ACTIVATION_TOKEN), a startup notification id on X11
// (DESKTOP_STARTUP_ID). A later start passes them on to the running instance,
// whose window is the one to come forward.
struct ActivationTokens {
    std::string xdgActivation;
    std::string startupId;
    bool operator==(const ActivationTokens&) const = default;
};

// The tokens this process was started with (each "" when absent or unusable).
[[nodiscard]] ActivationTokens launcherTokens();

// A token as it may travel: 1 to 512 printable ASCII characters, no spaces.
[[nodiscard]] bool isUsableToken(std::string_view token);

// A show request's bytes: a version line, then one NAME=value line per token.
// An empty request (what a start of an older version sends) carries none.
[[nodiscard]] std::string encodeShowRequest(const ActivationTokens& tokens);
// The tokens of a request's bytes; none for bytes of another version or form,
// and an unusable token is left out. Never fails.
[[nodiscard]] ActivationTokens decodeShowRequest(std::string_view bytes);

// Makes the tokens the ones the window's next activation hands the desktop:
// Qt's Wayland platform takes XDG_ACTIVATION_TOKEN from the environment when
// a window asks to be activated (and clears it); X11's id is kept beside it
// for the window manager's startup notification.
void useForNextActivation(const ActivationTokens& tokens);

}  // namespace sonivell::platform::linux_
