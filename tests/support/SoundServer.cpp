#include "support/SoundServer.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/Shell.h"

namespace sonivell::test {

using namespace std::chrono_literals;

bool inPulseSession() { return std::getenv("PULSE_RUNTIME_PATH") && std::getenv("XDG_RUNTIME_DIR"); }

bool soundServerRuns() { return inPulseSession() && runCommand("pactl info >/dev/null 2>&1"); }

bool restartSoundServer() {
    if (!inPulseSession()) return false;
    if (soundServerRuns()) return true;
    // Keep in step with scripts/pulseaudio-session.sh.
    (void)runCommand(
        "pulseaudio --daemonize=yes --exit-idle-time=-1 -n --disallow-exit=no "
        "--load='module-null-sink sink_name=vsink rate=44100 channels=2' "
        "--load=module-native-protocol-unix --log-target=file:\"$XDG_RUNTIME_DIR/pulseaudio.log\"");
    for (int i = 0; i < 50 && !soundServerRuns(); ++i) std::this_thread::sleep_for(100ms);
    return runCommand("pactl set-default-sink vsink && pactl set-default-source vsink.monitor");
}

bool killSoundServer() {
    if (!runCommand("pulseaudio --kill")) return false;
    for (int i = 0; i < 50 && soundServerRuns(); ++i) std::this_thread::sleep_for(100ms);
    return true;
}

void disableSoundServerAutospawn(const std::string& clientConfigPath) {
    std::ofstream(clientConfigPath) << "autospawn = no\n";
    ::setenv("PULSE_CLIENTCONFIG", clientConfigPath.c_str(), 1);
}

std::optional<long> defaultSourceVolume() {
    const std::string out = commandOutput("pactl get-source-volume @DEFAULT_SOURCE@ 2>&1");
    const auto at = out.find("front-left:");
    if (at == std::string::npos) return std::nullopt;
    return std::strtol(out.c_str() + at + 11, nullptr, 10);
}

std::optional<bool> defaultSourceMuted() {
    const std::string out = commandOutput("pactl get-source-mute @DEFAULT_SOURCE@ 2>&1");
    if (out.find("Mute: yes") != std::string::npos) return true;
    if (out.find("Mute: no") != std::string::npos) return false;
    return std::nullopt;
}

bool setDefaultSourceVolume(long volume) {
    return runCommand("pactl set-source-volume @DEFAULT_SOURCE@ " + std::to_string(volume) + " >/dev/null 2>&1");
}

bool resetDefaultSource() {
    const bool volume = setDefaultSourceVolume(65536);
    return runCommand("pactl set-source-mute @DEFAULT_SOURCE@ 0 >/dev/null 2>&1") && volume;
}

}  // namespace sonivell::test
