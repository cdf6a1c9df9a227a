/*
 * Checks and drives the private PulseAudio session through environment variables and pactl and
 * pulseaudio commands run by the shell. inPulseSession is the gate nearly every function checks
 * first: it holds only when the session marker and XDG_RUNTIME_DIR name the same folder,
 * PULSE_RUNTIME_PATH is its pulse subfolder, and PULSE_SERVER is unset. prepareSoundServer works
 * in a set order: it turns autospawn off, then checks that the daemon answers, then resets the
 * default source. It returns what is missing, or an empty string when the test can go on.
 */
#include "support/SoundServer.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/Shell.h"

namespace sonivell::test {

using namespace std::chrono_literals;

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The empty checks matter because an unset variable reads as "", which must never count as a
// match; the error_code form of equivalent gives false for a missing path instead of throwing.
bool sameFolder(const std::string& a, const std::string& b) {
    std::error_code error;
    return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, error);
}

}  // namespace

bool inPulseSession() {
    const std::string session = env("SONIVELL_PULSE_SESSION");
    // A server named outright would be reached instead of the session's.
    return !session.empty() && env("PULSE_SERVER").empty() && sameFolder(session, env("XDG_RUNTIME_DIR")) &&
           sameFolder(session + "/pulse", env("PULSE_RUNTIME_PATH"));
}

bool soundServerRuns() {
    if (!inPulseSession()) return false;
    const CommandResult info = runCaptured("pactl info 2>/dev/null");
    // The server pactl reached must be the session's socket.
    return info.status == 0 && info.output.find("Server String: " + env("PULSE_RUNTIME_PATH")) != std::string::npos;
}

bool soundServerRequired() { return env("SONIVELL_REQUIRE_AUDIO") == "1"; }

std::string prepareSoundServer() {
    if (!inPulseSession()) {
        // The session script leaves the marker out when its daemon did not start.
        if (!env("PULSE_RUNTIME_PATH").empty() && sameFolder(env("XDG_RUNTIME_DIR") + "/pulse", env("PULSE_RUNTIME_PATH"))) {
            return "the PulseAudio daemon of scripts/pulseaudio-session.sh did not start (is pulseaudio installed? see " +
                   env("XDG_RUNTIME_DIR") + "/pulseaudio.log)";
        }
        return "needs the private PulseAudio session of scripts/pulseaudio-session.sh (run the test inside it)";
    }
    // Autospawn goes off before the first pactl call, so checking for a missing daemon cannot
    // start one.
    disableSoundServerAutospawn(env("XDG_RUNTIME_DIR") + "/client.conf");
    if (!soundServerRuns()) {
        return "the PulseAudio session's daemon does not answer (is pulseaudio installed, and did it start? see " +
               env("XDG_RUNTIME_DIR") + "/pulseaudio.log)";
    }
    if (!resetDefaultSource()) return "could not set the session's default source to full volume, unmuted";
    return "";
}

bool restartSoundServer() {
    if (!inPulseSession()) return false;
    // A daemon that already answers is left as it is, and its defaults are not set again.
    if (soundServerRuns()) return true;
    // A session of another server (PipeWire) says how to start it again.
    if (const std::string control = env("SONIVELL_SOUND_SERVER_CONTROL"); !control.empty()) {
        (void)runCommand("bash '" + control + "' start");
    } else {
        // Keep in step with scripts/pulseaudio-session.sh.
        (void)runCommand(
        "pulseaudio --daemonize=yes --exit-idle-time=-1 -n --disallow-exit=no "
        "--load='module-null-sink sink_name=vsink rate=44100 channels=2' "
        "--load=module-native-protocol-unix --log-target=file:\"$XDG_RUNTIME_DIR/pulseaudio.log\"");
    }
    // Polls up to 50 times at 100 ms, about five seconds, for the new daemon to answer.
    for (int i = 0; i < 50 && !soundServerRuns(); ++i) std::this_thread::sleep_for(100ms);
    // vsink and its monitor become the defaults only once the daemon answers; if it never does,
    // the result is false and pactl is not run.
    return soundServerRuns() &&
           runCommand("pactl set-default-sink vsink && pactl set-default-source vsink.monitor");
}

bool killSoundServer() {
    const std::string control = env("SONIVELL_SOUND_SERVER_CONTROL");
    // Without a control script this uses pulseaudio --kill; a stop command that fails returns
    // false without waiting.
    if (!inPulseSession() || !runCommand(control.empty() ? "pulseaudio --kill" : "bash '" + control + "' stop")) return false;
    // Waits about five seconds at most, and returns true even if the daemon still answers after
    // that.
    for (int i = 0; i < 50 && soundServerRuns(); ++i) std::this_thread::sleep_for(100ms);
    return true;
}

void disableSoundServerAutospawn(const std::string& clientConfigPath) {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // PULSE_CLIENTCONFIG points at it; any file already at the path is replaced.
    std::ofstream(clientConfigPath) << "autospawn = no\n";
    ::setenv("PULSE_CLIENTCONFIG", clientConfigPath.c_str(), 1);
}

// Each of these talks to the session's server only: outside the session
// they would change a developer's own default source.
std::optional<long> defaultSourceVolume() {
    if (!inPulseSession()) return std::nullopt;
    const std::string out = commandOutput("pactl get-source-volume @DEFAULT_SOURCE@ 2>&1");
    const auto at = out.find("front-left:");
    if (at == std::string::npos) return std::nullopt;
    // 11 is the length of "front-left:"; strtol skips the spaces before the number, and gives 0 if
    // no digits follow.
    return std::strtol(out.c_str() + at + 11, nullptr, 10);
}

std::optional<bool> defaultSourceMuted() {
    if (!inPulseSession()) return std::nullopt;
    const std::string out = commandOutput("pactl get-source-mute @DEFAULT_SOURCE@ 2>&1");
    if (out.find("Mute: yes") != std::string::npos) return true;
    if (out.find("Mute: no") != std::string::npos) return false;
    // Output with neither answer, such as an error message from pactl, gives nothing.
    return std::nullopt;
}

bool setDefaultSourceVolume(long volume) {
    if (!inPulseSession()) return false;
    return runCommand("pactl set-source-volume @DEFAULT_SOURCE@ " + std::to_string(volume) + " >/dev/null 2>&1");
}

bool resetDefaultSource() {
    if (!inPulseSession()) return false;
    // 65536 is 100 %; the volume result is kept in a variable so the unmute still runs when
    // setting the volume fails.
    const bool volume = setDefaultSourceVolume(65536);
    return runCommand("pactl set-source-mute @DEFAULT_SOURCE@ 0 >/dev/null 2>&1") && volume;
}

}  // namespace sonivell::test
