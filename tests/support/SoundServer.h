#pragma once

#include <optional>
#include <string>

// The private PulseAudio daemon that scripts/pulseaudio-session.sh runs for
// the audio tests: null sink "vsink" as the default sink, its monitor as the
// default source. Only that daemon counts; nothing here starts another one
// outside the session.
namespace sonivell::test {

// Whether the test runs inside the session (its runtime folders are set).
[[nodiscard]] bool inPulseSession();

// Whether the session's daemon answers.
[[nodiscard]] bool soundServerRuns();

// Starts the session's daemon again the way the script does, unless it runs;
// true once it answers with vsink and its monitor as the defaults.
[[nodiscard]] bool restartSoundServer();

// Stops the daemon and waits up to five seconds until it no longer answers;
// false when "pulseaudio --kill" failed.
[[nodiscard]] bool killSoundServer();

// Every PulseAudio client of this process and its children (ALSA's plugin,
// pactl, paplay) leaves a missing daemon missing instead of starting one of
// its own: writes that client configuration to the path and points
// PULSE_CLIENTCONFIG at it.
void disableSoundServerAutospawn(const std::string& clientConfigPath);

// The default source's volume on its first channel (0..65536 is 0..100 %),
// nothing when the daemon does not answer.
[[nodiscard]] std::optional<long> defaultSourceVolume();

// Whether the default source is muted, nothing when the daemon does not answer.
[[nodiscard]] std::optional<bool> defaultSourceMuted();

// Sets the default source's volume on every channel; true when pactl did.
bool setDefaultSourceVolume(long volume);

// Full volume and not muted, as the session starts; true when pactl did both.
bool resetDefaultSource();

}  // namespace sonivell::test
