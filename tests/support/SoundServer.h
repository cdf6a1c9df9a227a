#pragma once

#include <optional>
#include <string>

#include "support/NeedOrSkip.h"

// The private PulseAudio daemon that scripts/pulseaudio-session.sh runs for
// the audio tests: null sink "vsink" as the default sink, its monitor as the
// default source. Only that daemon counts: a test never talks to another
// sound server (a developer's own), and nothing here starts one outside the
// session.
namespace sonivell::test {

// Whether the test runs inside the session: the session script marked its
// runtime folder (SONIVELL_PULSE_SESSION) and the PulseAudio clients of this
// process would reach that folder, not another server.
[[nodiscard]] bool inPulseSession();

// Whether the session's daemon answers (and it is the session's).
[[nodiscard]] bool soundServerRuns();

// Whether a missing sound server fails a test instead of skipping it
// (SONIVELL_REQUIRE_AUDIO=1, as scripts/test.sh sets).
[[nodiscard]] bool soundServerRequired();

// What every audio test does first: turns autospawn off for this process,
// checks that the session's daemon runs and puts its default source back to
// full volume, not muted. Empty when the test can go on, else what is missing.
[[nodiscard]] std::string prepareSoundServer();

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

// In a fixture's SetUp (or a test): prepareSoundServer(), then a missing
// server fails the test where it is required and skips it elsewhere.
#define SONIVELL_NEED_SOUND_SERVER() \
    SONIVELL_NEED(::sonivell::test::prepareSoundServer(), ::sonivell::test::soundServerRequired())
