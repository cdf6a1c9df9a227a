#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/EncoderTestSupport.h"
#include "support/Shell.h"

namespace sonivell::test {

// FLAC files read back by the reference tools (Debian's flac package), so the
// tests never judge the encoder's output with the library that wrote it.

[[nodiscard]] inline bool haveFlacTools() { return haveProgram("flac") && haveProgram("metaflac"); }

// In the full test run (scripts/test.sh) missing tools fail the test; a
// developer running one binary by hand may skip it.
#define SONIVELL_NEED_FLAC_TOOLS()                                                                   \
    do {                                                                                             \
        if (!::sonivell::test::haveFlacTools()) {                                                   \
            if (std::getenv("SONIVELL_REQUIRE_AUDIO") != nullptr) {                                  \
                FAIL() << "flac and metaflac are not installed (required: scripts/setup.sh)";      \
            }                                                                                        \
            GTEST_SKIP() << "flac and metaflac are not installed (scripts/setup.sh)";               \
        }                                                                                            \
    } while (false)

// `flac -t`: whether it passes, and what it said (warnings included).
struct FlacTestResult {
    bool passed = false;
    std::string said;
};

[[nodiscard]] inline FlacTestResult flacTest(const std::string& path) {
    const CommandResult r = runCaptured("flac -t -s '" + path + "' 2>&1");
    return {r.started && r.status == 0, r.output};
}

// The decoded samples as 16-bit little-endian interleaved bytes; nullopt
// when flac fails to decode the file.
[[nodiscard]] inline std::optional<std::vector<std::uint8_t>> flacDecode(const std::string& path) {
    const std::string raw = path + ".decoded.raw";
    const CommandResult r = runCaptured("flac -d -s -f --force-raw-format --endian=little --sign=signed -o '" + raw +
                                        "' '" + path + "' 2>&1");
    if (!r.started || r.status != 0) return std::nullopt;
    auto bytes = readBytes(raw);
    std::remove(raw.c_str());
    return bytes;
}

// metaflac's view of the stream info: "rate channels bits total-samples".
[[nodiscard]] inline std::string flacStreamInfo(const std::string& path) {
    std::string out = commandOutput("metaflac --show-sample-rate --show-channels --show-bps --show-total-samples '" +
                                    path + "' 2>&1");
    for (auto& c : out)
        if (c == '\n') c = ' ';
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The stream info's MD5 signature as metaflac prints it (32 zeros: unset).
[[nodiscard]] inline std::string flacMd5(const std::string& path) {
    std::string out = commandOutput("metaflac --show-md5sum '" + path + "' 2>&1");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace sonivell::test
