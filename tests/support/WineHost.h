#pragma once

#include <chrono>
#include <string>

#include "support/NeedOrSkip.h"

// Under Wine, the Linux host a Windows test runs on: its shell, its files and
// the private PulseAudio session of scripts/pulseaudio-session.sh (Wine's
// sound driver talks to the same daemon). Wine starts a Linux program that a
// Windows program names, but gives no handle to wait on or pipe to read; a
// command here leaves its output and status in files instead.
namespace sonivell::test {

// Whether this Windows program runs under Wine (it can reach the host).
[[nodiscard]] bool underWine();

// The host's path of a Windows path and back; empty when there is none.
[[nodiscard]] std::string hostPath(const std::wstring& windowsPath);
[[nodiscard]] std::wstring windowsPath(const std::string& hostPath);

// A folder of the host's for this test's files (host path, ends in '/').
[[nodiscard]] std::string hostTempFolder();

// One shell command on the host, started at once.
class HostCommand {
public:
    explicit HostCommand(const std::string& command);
    HostCommand(const HostCommand&) = delete;
    HostCommand& operator=(const HostCommand&) = delete;
    ~HostCommand();

    [[nodiscard]] bool started() const { return started_; }
    // True once it has ended (it is not waited for).
    [[nodiscard]] bool finished() const;
    // Sleeps until it has ended or the time is up; true when it has ended.
    bool wait(std::chrono::milliseconds limit) const;
    // Its exit status, -1 while it runs (or when it did not start).
    [[nodiscard]] int status() const;
    // What it wrote on standard output and standard error.
    [[nodiscard]] std::string output() const;

private:
    std::string folder_;  // host path, ends in '/'
    bool started_ = false;
};

struct HostResult {
    bool finished = false;
    int status = -1;
    std::string output;
};

// Runs a command on the host to its end, at most limit.
HostResult runOnHost(const std::string& command, std::chrono::milliseconds limit = std::chrono::seconds(15));

// What every audio test under Wine does first: checks that the test runs in
// the session (SONIVELL_PULSE_SESSION marks it), that its daemon answers,
// and puts the default source back to full volume, not muted (levels are set
// with pactl: Wine's mixer takes a value and changes nothing). Empty when
// the test can go on, else what is missing.
[[nodiscard]] std::string prepareHostSoundServer();

// Whether a missing sound server fails a test instead of skipping it
// (SONIVELL_REQUIRE_AUDIO=1, as scripts/test.sh sets).
[[nodiscard]] bool hostSoundServerRequired();

}  // namespace sonivell::test

#define SONIVELL_NEED_HOST_SOUND_SERVER() \
    SONIVELL_NEED(::sonivell::test::prepareHostSoundServer(), ::sonivell::test::hostSoundServerRequired())
