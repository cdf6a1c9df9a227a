// The Windows installer under Wine, as a user without administrator rights
// runs it: a silent install into their own folders, the program it put
// there starting, an install over a running program refused, and a silent
// uninstall that takes the program and leaves the user's recordings and
// settings. The installer and the program come from this build.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/Autostart.h"
#include "platform/win32/Handles.h"
#include "platform/win32/RunKeyAutostart.h"
#include "platform/win32/WideText.h"
#include "support/TempFolder.h"
#include "support/WineHost.h"

#include <windows.h>
#include <shlobj.h>

using namespace std::chrono_literals;
using namespace sonivell;
namespace fs = std::filesystem;

namespace {

constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sonivell";
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kRunValue[] = "sonivell.exe";  // the program's own entry: named after its file

fs::path knownFolder(int id) {
    wchar_t path[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return {};
    return path;
}

fs::path installFolder() { return knownFolder(CSIDL_LOCAL_APPDATA) / L"Programs" / L"Sonivell"; }
fs::path shortcut() { return knownFolder(CSIDL_PROGRAMS) / L"Sonivell.lnk"; }

std::optional<std::wstring> readString(const wchar_t* key, const wchar_t* name) {
    wchar_t data[1024] = {};
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

std::optional<DWORD> readNumber(const wchar_t* key, const wchar_t* name) {
    DWORD data = 0;
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return data;
}

bool keyExists(const wchar_t* key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

struct Finished {
    bool ended = false;  // it and everything it started, within the limit
    DWORD exitCode = STILL_ACTIVE;
    std::string output;  // its standard output and error
};

// Runs a command line to its end and the end of every process it starts:
// NSIS's uninstaller copies itself to %TEMP%, starts the copy and returns at
// once, so the process alone says nothing. A job holds them all and tells
// when its last one has ended.
Finished runToEnd(std::wstring commandLine, std::chrono::milliseconds limit = 90s) {
    Finished result;
    platform::win32::UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    platform::win32::UniqueHandle port(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    if (!job || !port) return result;
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{};
    association.CompletionKey = job.get();
    association.CompletionPort = port.get();
    SetInformationJobObject(job.get(), JobObjectAssociateCompletionPortInformation, &association, sizeof association);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;  // nothing outlives the test
    SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);

    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return result;
    platform::win32::UniqueHandle reader(readEnd);
    platform::win32::UniqueHandle writer(writeEnd);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    // Suspended until it is in the job, so that nothing it starts escapes.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &process))
        return result;
    platform::win32::UniqueHandle processHandle(process.hProcess);
    platform::win32::UniqueHandle threadHandle(process.hThread);
    if (!AssignProcessToJobObject(job.get(), process.hProcess)) {
        TerminateProcess(process.hProcess, 1);
        return result;
    }
    ResumeThread(process.hThread);
    writer.reset();

    std::string output;
    std::thread drain([&] {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
    });
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!result.ended && std::chrono::steady_clock::now() < deadline) {
        DWORD message = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED data = nullptr;
        if (GetQueuedCompletionStatus(port.get(), &message, &key, &data, 200) &&
            message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
            result.ended = true;
            break;
        }
        // The count as well, in case the message was lost.
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
        if (QueryInformationJobObject(job.get(), JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                      nullptr) &&
            accounting.ActiveProcesses == 0)
            result.ended = true;
    }
    if (!result.ended) TerminateJobObject(job.get(), 1);
    WaitForSingleObject(process.hProcess, 10000);
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    job.reset();  // ends whatever is left, so the pipe closes
    drain.join();
    result.output = output;
    return result;
}

std::wstring quoted(const fs::path& path) { return L"\"" + path.wstring() + L"\""; }

fs::path installer() { return test::windowsPath(SONIVELL_INSTALLER); }

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The main window of a running Sonivell, as the installer looks for it.
class RunningProgramWindow {
public:
    RunningProgramWindow() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"SonivellForm1";
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, L"SonivellForm1", L"Sonivell", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~RunningProgramWindow() { close(); }
    RunningProgramWindow(const RunningProgramWindow&) = delete;
    RunningProgramWindow& operator=(const RunningProgramWindow&) = delete;
    [[nodiscard]] bool open() const { return window_ != nullptr; }
    void close() {
        if (window_ != nullptr) DestroyWindow(window_);
        window_ = nullptr;
        UnregisterClassW(L"SonivellForm1", GetModuleHandleW(nullptr));
    }

private:
    HWND window_ = nullptr;
};

class InstallerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::underWine()) << "runs under Wine (its host holds the installer)";
        ASSERT_TRUE(fs::is_regular_file(installer())) << installer();
        // Wine would copy the Start-menu shortcut into the host's own menu
        // (winemenubuilder); the prefix's overrides turn that off for every
        // process in it, the installer's too.
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", L"winemenubuilder.exe", REG_SZ,
                                  L"", sizeof(wchar_t)),
                  ERROR_SUCCESS);
        uninstallLeftOver();
    }
    void TearDown() override { uninstallLeftOver(); }

    static Finished install() { return runToEnd(quoted(installer()) + L" /S"); }

    // What a package manager or a script does: the uninstall entry's own
    // silent command.
    static Finished uninstall() {
        const auto command = readString(kUninstallKey, L"QuietUninstallString");
        if (!command) return {};
        return runToEnd(*command);
    }

    // A test that failed halfway leaves nothing for the next one.
    static void uninstallLeftOver() {
        if (keyExists(kUninstallKey)) uninstall();
        platform::win32::RunKeyAutostart().disable(platform::Autostart::Scope::User, kRunValue);
    }
};

}  // namespace

TEST_F(InstallerTest, installsForTheUserAndUninstallsKeepingTheirRecordingsAndSettings) {
    const Finished installed = install();
    ASSERT_TRUE(installed.ended);
    ASSERT_EQ(installed.exitCode, 0u) << installed.output;

    const fs::path folder = installFolder();
    const fs::path program = folder / L"sonivell.exe";
    EXPECT_TRUE(fs::is_regular_file(program)) << program;
    EXPECT_TRUE(fs::is_regular_file(folder / L"uninstall.exe"));
    EXPECT_TRUE(fs::is_regular_file(shortcut())) << shortcut();

    EXPECT_EQ(readString(kUninstallKey, L"DisplayName"), L"Sonivell");
    EXPECT_EQ(readString(kUninstallKey, L"DisplayVersion"), platform::win32::toWide(SONIVELL_VERSION));
    EXPECT_EQ(readString(kUninstallKey, L"Publisher"), L"Tarnwheel");
    EXPECT_EQ(readString(kUninstallKey, L"InstallLocation"), folder.wstring());
    EXPECT_EQ(readString(kUninstallKey, L"UninstallString"), quoted(folder / L"uninstall.exe"));
    EXPECT_EQ(readString(kUninstallKey, L"QuietUninstallString"), quoted(folder / L"uninstall.exe") + L" /S");
    EXPECT_EQ(readNumber(kUninstallKey, L"NoModify"), 1u);
    EXPECT_EQ(readNumber(kUninstallKey, L"NoRepair"), 1u);
    const auto size = readNumber(kUninstallKey, L"EstimatedSize");  // in KiB
    ASSERT_TRUE(size.has_value());
    EXPECT_GE(*size, fs::file_size(program) / 1024);

    // The program that was put there runs.
    const Finished version = runToEnd(quoted(program) + L" --version", 30s);
    ASSERT_TRUE(version.ended);
    EXPECT_EQ(version.exitCode, 0u) << version.output;
    EXPECT_NE(version.output.find(SONIVELL_VERSION), std::string::npos) << version.output;

    // An install over an installed one (an update) replaces it in place.
    const Finished again = install();
    ASSERT_TRUE(again.ended);
    EXPECT_EQ(again.exitCode, 0u) << again.output;
    EXPECT_TRUE(fs::is_regular_file(program));

    // What the user's use of it leaves: the start at logon (written as the
    // program writes it), the settings file and a recording.
    platform::win32::RunKeyAutostart autostart;
    const std::string programUtf8 = platform::win32::toUtf8(program.wstring());
    ASSERT_TRUE(autostart.enable(platform::Autostart::Scope::User, kRunValue, programUtf8));
    ASSERT_TRUE(autostart.isEnabled(platform::Autostart::Scope::User, kRunValue));
    const fs::path settings = knownFolder(CSIDL_APPDATA) / L"Tarnwheel" / L"Sonivell.conf";
    const bool hadSettings = fs::exists(settings);
    const std::string settingsText = hadSettings ? fileText(settings) : "[Sonivell]\nThreshold=-30\n";
    if (!hadSettings) {
        fs::create_directories(settings.parent_path());
        std::ofstream(settings, std::ios::binary) << settingsText;
    }
    const fs::path recordings = test::MakeTempFolder("sonivell-recordings-");
    ASSERT_FALSE(recordings.empty());
    const fs::path recording = recordings / L"2026-12-13 17-20-00.wav";
    std::ofstream(recording, std::ios::binary) << "RIFF....WAVE";

    const Finished uninstalled = uninstall();
    ASSERT_TRUE(uninstalled.ended);
    EXPECT_EQ(uninstalled.exitCode, 0u) << uninstalled.output;

    EXPECT_FALSE(fs::exists(program));
    EXPECT_FALSE(fs::exists(folder)) << "nothing of the installer's is left in it";
    EXPECT_FALSE(fs::exists(shortcut()));
    EXPECT_FALSE(keyExists(kUninstallKey));
    EXPECT_FALSE(autostart.isEnabled(platform::Autostart::Scope::User, kRunValue));
    EXPECT_EQ(fileText(settings), settingsText);
    EXPECT_EQ(fileText(recording), "RIFF....WAVE");

    std::error_code ignored;
    fs::remove_all(recordings, ignored);
    if (!hadSettings) fs::remove(settings, ignored);
}

TEST_F(InstallerTest, leavesARunningProgramWholeAndSaysSoWithItsExitCode) {
    const Finished installed = install();
    ASSERT_TRUE(installed.ended);
    ASSERT_EQ(installed.exitCode, 0u) << installed.output;
    const fs::path program = installFolder() / L"sonivell.exe";
    const std::string before = fileText(program);
    // A marker that an install which went ahead would overwrite.
    const fs::path marker = installFolder() / L"uninstall.exe";
    const auto writtenBefore = fs::last_write_time(marker);

    RunningProgramWindow running;
    ASSERT_TRUE(running.open());
    const Finished refused = install();
    ASSERT_TRUE(refused.ended);
    EXPECT_EQ(refused.exitCode, 2u) << refused.output;
    EXPECT_EQ(fileText(program), before);
    EXPECT_EQ(fs::last_write_time(marker), writtenBefore);

    const Finished notUninstalled = uninstall();
    ASSERT_TRUE(notUninstalled.ended);
    EXPECT_TRUE(fs::is_regular_file(program));
    EXPECT_TRUE(keyExists(kUninstallKey));

    running.close();
    const Finished uninstalled = uninstall();
    ASSERT_TRUE(uninstalled.ended);
    EXPECT_FALSE(fs::exists(program));
    EXPECT_FALSE(keyExists(kUninstallKey));
}
