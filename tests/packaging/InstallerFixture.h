#pragma once

// What the installer's tests under Wine share: running a command line to
// its end, the user's folders and registry values the installer touches,
// and a fixture that installs, uninstalls (waiting for the uninstaller's
// work) and leaves the prefix without an installed Sonivell.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Autostart.h"
#include "platform/win32/Handles.h"
#include "platform/win32/RunKeyAutostart.h"
#include "platform/win32/WideText.h"
#include "support/TempFolder.h"
#include "support/WineHost.h"

#include <windows.h>
#include <tlhelp32.h>
#include <objbase.h>
#include <shlobj.h>

namespace sonivell::test::installer {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

inline constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sonivell";
inline constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char kRunValue[] = "sonivell.exe";  // the program's own entry: named after its file

inline fs::path knownFolder(int id) {
    wchar_t path[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return {};
    return path;
}

inline fs::path installFolder() { return knownFolder(CSIDL_LOCAL_APPDATA) / L"Programs" / L"Sonivell"; }
inline fs::path shortcut() { return knownFolder(CSIDL_PROGRAMS) / L"Sonivell.lnk"; }

inline std::optional<std::wstring> readString(const wchar_t* key, const wchar_t* name) {
    wchar_t data[1024] = {};
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

inline std::optional<DWORD> readNumber(const wchar_t* key, const wchar_t* name) {
    DWORD data = 0;
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return data;
}

// The program a shortcut starts; empty when it names none.
inline fs::path shortcutTarget(const fs::path& link) {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    fs::path target;
    IShellLinkW* shellLink = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&shellLink)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            wchar_t path[MAX_PATH] = {};
            if (SUCCEEDED(file->Load(link.c_str(), STGM_READ)) &&
                SUCCEEDED(shellLink->GetPath(path, MAX_PATH, nullptr, 0)))
                target = path;
            file->Release();
        }
        shellLink->Release();
    }
    if (SUCCEEDED(init)) CoUninitialize();
    return target;
}

inline bool keyExists(const wchar_t* key) {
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

// The processes that the process id started (they may have ended).
inline std::vector<DWORD> childrenOf(DWORD parent) {
    std::vector<DWORD> children;
    const platform::win32::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) return children;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
        if (entry.th32ParentProcessID == parent && entry.th32ProcessID != parent)
            children.push_back(entry.th32ProcessID);
    return children;
}

// Runs a command line to its end, at most limit; with captureOutput its
// standard output and error come back (only for a program that starts no
// other: a child that inherits the pipe would keep it open). With
// andItsChild, the end of the process it started as well (NSIS's
// uninstaller: it copies itself to %TEMP%, starts the copy and returns at
// once), whose exit code is then the one given back.
inline Finished runToEnd(std::wstring commandLine, bool captureOutput, std::chrono::milliseconds limit = 90s,
                         bool andItsChild = false) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Finished result;
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (captureOutput && !CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return result;
    platform::win32::UniqueHandle reader(readEnd);
    platform::win32::UniqueHandle writer(writeEnd);
    if (captureOutput) SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (captureOutput) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd;
        startup.hStdError = writeEnd;
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, captureOutput ? TRUE : FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        result.output = "could not start: " + platform::win32::errorText(GetLastError());
        return result;
    }
    platform::win32::UniqueHandle processHandle(process.hProcess);
    platform::win32::UniqueHandle threadHandle(process.hThread);
    writer.reset();
    std::string output;
    std::thread drain([&] {
        char buffer[4096];
        DWORD got = 0;
        while (readEnd != nullptr && ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
            output.append(buffer, got);
    });
    result.ended = WaitForSingleObject(process.hProcess, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
    if (!result.ended) TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 10000);
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    drain.join();
    result.output += output;
    if (result.ended && andItsChild) {
        // It has ended, so what it started is in the list now, running or not.
        const auto children = childrenOf(process.dwProcessId);
        if (children.size() != 1) {
            result.ended = false;
            result.output += "\nstarted " + std::to_string(children.size()) + " processes, not one";
            return result;
        }
        const platform::win32::UniqueHandle child(
            OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, children.front()));
        if (child) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            const auto wait = static_cast<DWORD>(std::max<long long>(left.count(), 0));
            result.ended = WaitForSingleObject(child.get(), wait) == WAIT_OBJECT_0;
            GetExitCodeProcess(child.get(), &result.exitCode);
        }
        // No handle: it ended and is gone already.
    }
    return result;
}

inline std::wstring quoted(const fs::path& path) { return L"\"" + path.wstring() + L"\""; }

inline fs::path installer() { return sonivell::test::windowsPath(SONIVELL_INSTALLER); }

inline std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class InstallerFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sonivell::test::underWine()) << "runs under Wine (its host holds the installer)";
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

    static Finished install() { return runToEnd(quoted(installer()) + L" /S", false); }

    // The uninstall entry's silent command, waited for. NSIS's uninstaller
    // copies itself to %TEMP%, starts the copy and returns at once; this
    // does the copying itself and runs the copy in the installed folder's
    // place (_?=), so the copy is the process waited for.
    static Finished uninstall() {
        Finished result;
        const auto command = readString(kUninstallKey, L"QuietUninstallString");
        const auto folder = readString(kUninstallKey, L"InstallLocation");
        if (!command || !folder || command->size() < 2 || command->front() != L'"') return result;
        const fs::path uninstaller = command->substr(1, command->find(L'"', 1) - 1);
        EXPECT_EQ(*command, quoted(uninstaller) + L" /S");
        const fs::path copyFolder = sonivell::test::MakeTempFolder("sonivell-uninstall-");
        std::error_code error;
        fs::copy_file(uninstaller, copyFolder / L"Un.exe", error);
        if (error) {
            result.output = "could not copy " + uninstaller.string() + ": " + error.message();
            return result;
        }
        result = runToEnd(quoted(copyFolder / L"Un.exe") + L" /S _?=" + *folder, false);
        fs::remove_all(copyFolder, error);
        return result;
    }

    // What a package manager or a user's script does: the entry's own
    // silent command, waited for to the end of the copy it starts.
    static Finished uninstallAsTheEntrySays() {
        const auto command = readString(kUninstallKey, L"QuietUninstallString");
        if (!command) return {};
        return runToEnd(*command, false, 90s, true);
    }

    // A test that failed halfway leaves nothing for the next one.
    static void uninstallLeftOver() {
        if (keyExists(kUninstallKey)) uninstall();
        platform::win32::RunKeyAutostart().disable(platform::Autostart::Scope::User, kRunValue);
    }
};

}  // namespace sonivell::test::installer
