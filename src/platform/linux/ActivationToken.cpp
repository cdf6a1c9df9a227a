/*
 * Takes the launcher's activation tokens from the environment, packs them into a versioned show
 * request, unpacks one, and puts received tokens back into the environment. isUsableToken guards
 * every step, so a rejected token is dropped rather than sent or set.
 */
#include "platform/linux/ActivationToken.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>

namespace sonivell::platform::linux_ {

namespace {

constexpr std::string_view kVersionLine = "sonivell-show 1\n";
constexpr std::string_view kXdgName = "XDG_ACTIVATION_TOKEN";
constexpr std::string_view kStartupName = "DESKTOP_STARTUP_ID";
constexpr std::size_t kLongestToken = 512;

std::string environmentToken(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && isUsableToken(value) ? std::string(value) : std::string();
}

}  // namespace

bool isUsableToken(std::string_view token) {
    // After the length check, only characters '!' through '~' pass. Any space, control character
    // or non-ASCII byte fails, whether char is signed or not: "abc-1" passes, "a b" fails.
    if (token.empty() || token.size() > kLongestToken) return false;
    for (const char c : token) {
        if (c <= ' ' || c > '~') return false;
    }
    return true;
}

ActivationTokens launcherTokens() {
    // data() can be passed to getenv here because both views refer to null-terminated string
    // literals.
    return ActivationTokens{environmentToken(kXdgName.data()), environmentToken(kStartupName.data())};
}

std::string encodeShowRequest(const ActivationTokens& tokens) {
    std::string bytes(kVersionLine);
    // For example, {"t1", ""} encodes as "sonivell-show 1\nXDG_ACTIVATION_TOKEN=t1\n".
    if (isUsableToken(tokens.xdgActivation)) bytes.append(kXdgName).append("=").append(tokens.xdgActivation).append("\n");
    if (isUsableToken(tokens.startupId)) bytes.append(kStartupName).append("=").append(tokens.startupId).append("\n");
    return bytes;
}

ActivationTokens decodeShowRequest(std::string_view bytes) {
    ActivationTokens tokens;
    // An empty request has no version line, so it gives empty tokens.
    if (!bytes.starts_with(kVersionLine)) return tokens;
    bytes.remove_prefix(kVersionLine.size());
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        // A line without its end was cut off: not taken.
        if (end == std::string_view::npos) break;
        const std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end + 1);
        const std::size_t equals = line.find('=');
        // Lines without '=' and unknown names are skipped, and a later line with the same name
        // replaces the earlier value.
        if (equals == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (!isUsableToken(value)) continue;
        if (name == kXdgName) tokens.xdgActivation = value;
        if (name == kStartupName) tokens.startupId = value;
    }
    return tokens;
}

void useForNextActivation(const ActivationTokens& tokens) {
    // Whatever a host or a later start sent, only a usable token goes on.
    if (isUsableToken(tokens.xdgActivation)) qputenv(kXdgName.data(), QByteArray::fromStdString(tokens.xdgActivation));
    if (isUsableToken(tokens.startupId)) qputenv(kStartupName.data(), QByteArray::fromStdString(tokens.startupId));
}

}  // namespace sonivell::platform::linux_
