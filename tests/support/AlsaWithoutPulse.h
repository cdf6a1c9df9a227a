#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace sonivell::test {

// Writes an ALSA configuration as a machine without ALSA's pulse plugin has
// it (the system's alsa.conf without the conf.d folders the plugin's files
// come from) and whose sound card is one that no machine has, so "default"
// reaches nothing anywhere. Point ALSA_CONFIG_PATH at the returned file.
inline std::filesystem::path writeAlsaConfigWithoutPulse(const std::filesystem::path& folder) {
    std::ifstream system("/usr/share/alsa/alsa.conf");
    const std::filesystem::path path = folder / "alsa-without-pulse.conf";
    std::ofstream out(path);
    for (std::string line; std::getline(system, line);) {
        if (line.find("alsa/conf.d\"") == std::string::npos) out << line << '\n';
    }
    out << "defaults.pcm.card 31\ndefaults.ctl.card 31\n";
    return path;
}

}  // namespace sonivell::test
