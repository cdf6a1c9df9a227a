/*
 * Lets a Windows test under Wine reach its Linux host: it finds Wine's path conversions among
 * kernel32's exports at run time, turns paths both ways, and runs shell commands on the host. Wine
 * gives no handle for a host program, so HostCommand writes a script into a fresh folder in the
 * host's temp folder and starts /bin/sh on it with CreateProcessW. It then learns that the script
 * has ended only by polling for the status file the script renames into place last. runOnHost
 * wraps a command's start, wait, status and output, and prepareHostSoundServer uses it to check
 * the PulseAudio session and reset its default source. Outside Wine, every path function returns
 * empty.
 */
#include "support/WineHost.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <windows.h>

namespace sonivell::test {

using namespace std::chrono_literals;

namespace {

// Wine's own path conversions, found at run time (Windows has none).
using ToUnix = char* (*)(const wchar_t*);
using ToDos = wchar_t* (*)(const char*);

// The export is looked up once and kept in the static. On Windows itself GetProcAddress finds
// nothing, so both getters stay null for the whole run and underWine is false.
ToUnix toUnix() {
    static const auto f = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    return f;
}
ToDos toDos() {
    static const auto f = reinterpret_cast<ToDos>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    return f;
}

// An unset variable reads as an empty string, so callers cannot tell an unset variable from one
// set to empty.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Opens the host file through its Windows path. A file that is missing or cannot be opened gives
// an empty string.
std::string readHostFile(const std::string& path) {
    std::ifstream in(std::filesystem::path(windowsPath(path)), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool hostFileExists(const std::string& path) {
    return GetFileAttributesW(windowsPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Single quotes for the shell.
std::string quoted(const std::string& text) {
    // Each single quote inside becomes '\'' (close, escaped quote, reopen), so it's turns into
    // 'it'\''s' and the shell sees one word.
    std::string result = "'";
    for (const char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

}  // namespace

bool underWine() { return toUnix() != nullptr && toDos() != nullptr; }

std::string hostPath(const std::wstring& windowsPath) {
    if (!underWine()) return {};
    // Wine allocates the returned name on the process heap, so it is copied into the result and
    // then freed with HeapFree.
    char* path = toUnix()(windowsPath.c_str());
    if (path == nullptr) return {};
    std::string result(path);
    HeapFree(GetProcessHeap(), 0, path);
    return result;
}

std::wstring windowsPath(const std::string& hostPath) {
    if (!underWine()) return {};
    wchar_t* path = toDos()(hostPath.c_str());
    if (path == nullptr) return {};
    std::wstring result(path);
    HeapFree(GetProcessHeap(), 0, path);
    return result;
}

std::string hostTempFolder() {
    wchar_t temp[MAX_PATH + 1]{};
    // Zero from GetTempPathW means failure and gives an empty folder. A trailing '/' is added so
    // callers can append file names directly.
    if (GetTempPathW(MAX_PATH, temp) == 0) return {};
    std::string folder = hostPath(temp);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

HostCommand::HostCommand(const std::string& command) {
    // The process id and a per-process counter make each command's folder unique, so no two
    // commands share out or status files. Without a host temp folder, folder_ stays empty,
    // started_ stays false, and every query reports not finished.
    static std::atomic<unsigned> serial{0};
    const std::string base = hostTempFolder();
    if (base.empty()) return;
    folder_ = base + "sonivell-host-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial) + "/";
    CreateDirectoryW(windowsPath(folder_).c_str(), nullptr);
    {
        std::ofstream script(std::filesystem::path(windowsPath(folder_ + "run.sh")), std::ios::binary);
        // The exit status is written to status.part and then renamed to status. The status file,
        // whose existence finished() checks, therefore only appears once complete. stdin from
        // /dev/null keeps the command from waiting for input.
        script << "( " << command << " ) >" << quoted(folder_ + "out") << " 2>&1 </dev/null\n"
               << "echo $? >" << quoted(folder_ + "status.part") << "\n"
               << "mv " << quoted(folder_ + "status.part") << " " << quoted(folder_ + "status") << "\n";
        if (!script) return;
    }
    // The command line runs the Windows view of /bin/sh on the script. The script's host path is
    // widened into it one char at a time.
    std::wstring line = L"\"" + windowsPath("/bin/sh") + L"\" \"";
    for (const char c : folder_ + "run.sh") line += static_cast<wchar_t>(c);
    line += L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process) != 0;
    // Wine gives no handles for a host program; close any it might give.
    if (started_ && process.hProcess != nullptr) CloseHandle(process.hProcess);
    if (started_ && process.hThread != nullptr) CloseHandle(process.hThread);
}

HostCommand::~HostCommand() {
    if (!finished()) return;  // still running: leave its files to it
    // status.part is not listed because the script has already renamed it by the time status
    // exists.
    for (const char* name : {"run.sh", "out", "status"}) DeleteFileW(windowsPath(folder_ + name).c_str());
    RemoveDirectoryW(windowsPath(folder_).c_str());
}

bool HostCommand::finished() const { return started_ && hostFileExists(folder_ + "status"); }

bool HostCommand::wait(std::chrono::milliseconds limit) const {
    // Polls every 10 ms. finished() is checked again after the loop, so a finish right at the
    // deadline still counts. A command that never started returns false at once.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (started_ && !finished() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    return finished();
}

int HostCommand::status() const {
    if (!finished()) return -1;
    // echo $? leaves a number followed by a newline, and atoi stops at the newline.
    return std::atoi(readHostFile(folder_ + "status").c_str());
}

std::string HostCommand::output() const { return started_ ? readHostFile(folder_ + "out") : std::string(); }

HostResult runOnHost(const std::string& command, std::chrono::milliseconds limit) {
    const HostCommand run(command);
    HostResult result;
    result.finished = run.wait(limit);
    result.status = run.status();
    result.output = run.output();
    return result;
}

bool hostSoundServerRequired() { return env("SONIVELL_REQUIRE_AUDIO") == "1"; }

std::string prepareHostSoundServer() {
    if (!underWine()) return "needs Wine, whose host runs the private PulseAudio session";
    const std::string session = env("SONIVELL_PULSE_SESSION");
    // The session counts only when SONIVELL_PULSE_SESSION is set, PULSE_SERVER is empty and
    // XDG_RUNTIME_DIR names that same session folder.
    if (session.empty() || !env("PULSE_SERVER").empty() || env("XDG_RUNTIME_DIR") != session) {
        return "needs the private PulseAudio session of scripts/pulseaudio-session.sh (run the test inside it)";
    }
    const HostResult info = runOnHost("pactl info");
    if (!info.finished) return "could not run pactl on Wine's host";
    // The server pactl (and Wine's sound driver) reaches must be the session's.
    if (info.status != 0 || info.output.find("Server String: " + session + "/pulse") == std::string::npos) {
        return "the PulseAudio session's daemon does not answer (see " + session + "/pulseaudio.log)";
    }
    const HostResult reset =
        runOnHost("pactl set-source-volume @DEFAULT_SOURCE@ 65536 && pactl set-source-mute @DEFAULT_SOURCE@ 0");
    // A reset that did not finish in time has status -1, so that case is reported here too.
    if (reset.status != 0) return "could not set the session's default source to full volume, unmuted: " + reset.output;
    return "";
}

}  // namespace sonivell::test
