// The Windows installer under Wine, as a user without administrator rights
// runs it: a silent install into their own folders, the program it put
// there starting, an install over a running program refused, and a silent
// uninstall that takes the program and leaves the user's recordings and
// settings. The installer and the program come from this build.
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "packaging/InstallerFixture.h"
#include "support/TempFolder.h"

using namespace sonivell;
using namespace sonivell::test::installer;
using InstallerTest = InstallerFixture;

namespace {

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

// The text of a message box on the desktop whose text holds part; the box
// is put in box. Empty when there is none.
std::wstring messageBoxWith(const std::wstring& part, HWND& box) {
    struct Search {
        std::wstring part;
        std::wstring text;
        HWND box = nullptr;
    } search{part, {}, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            wchar_t text[512] = {};
            GetDlgItemTextW(window, 0xFFFF, text, 512);  // a message box's text
            if (std::wstring(name) != L"#32770" || std::wstring(text).find(s->part) == std::wstring::npos) return TRUE;
            s->text = text;
            s->box = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    box = search.box;
    return search.text;
}

}  // namespace

TEST_F(InstallerTest, installsForTheUserAndUninstallsKeepingTheirRecordingsAndSettings) {
    const Finished installed = install();
    ASSERT_TRUE(installed.ended) << installed.output;
    ASSERT_EQ(installed.exitCode, 0u) << installed.output;

    const fs::path folder = installFolder();
    const fs::path program = folder / L"sonivell.exe";
    EXPECT_TRUE(fs::is_regular_file(program)) << program;
    EXPECT_TRUE(fs::is_regular_file(folder / L"uninstall.exe"));
    EXPECT_TRUE(fs::is_regular_file(shortcut())) << shortcut();
    EXPECT_EQ(shortcutTarget(shortcut()), program);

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
    const Finished version = runToEnd(quoted(program) + L" --version", true, 30s);
    ASSERT_TRUE(version.ended) << version.output;
    EXPECT_EQ(version.exitCode, 0u) << version.output;
    EXPECT_NE(version.output.find(SONIVELL_VERSION), std::string::npos) << version.output;

    // An install over an installed one (an update) replaces it in place.
    const Finished again = install();
    ASSERT_TRUE(again.ended) << again.output;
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

    const Finished uninstalled = uninstallAsTheEntrySays();
    ASSERT_TRUE(uninstalled.ended) << uninstalled.output;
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

TEST_F(InstallerTest, leavesARunningProgramWholeAndAsksToCloseIt) {
    const Finished installed = install();
    ASSERT_TRUE(installed.ended) << installed.output;
    ASSERT_EQ(installed.exitCode, 0u) << installed.output;
    const fs::path program = installFolder() / L"sonivell.exe";
    const std::string before = fileText(program);
    // A marker that an install which went ahead would overwrite.
    const fs::path marker = installFolder() / L"uninstall.exe";
    const auto writtenBefore = fs::last_write_time(marker);

    RunningProgramWindow running;
    ASSERT_TRUE(running.open());
    const Finished refused = install();
    ASSERT_TRUE(refused.ended) << refused.output;
    EXPECT_EQ(refused.exitCode, 2u) << refused.output;
    EXPECT_EQ(fileText(program), before);
    EXPECT_EQ(fs::last_write_time(marker), writtenBefore);

    // Without /S the user is asked to close it; Cancel leaves all as it was.
    std::wstring asked;
    std::thread user([&] {
        for (int i = 0; i < 600 && asked.empty(); ++i) {
            HWND box = nullptr;
            asked = messageBoxWith(L"is running", box);
            if (box != nullptr) PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
            else std::this_thread::sleep_for(50ms);
        }
    });
    const Finished cancelled = runToEnd(quoted(installer()), false, 60s);
    user.join();
    ASSERT_TRUE(cancelled.ended) << cancelled.output;
    EXPECT_EQ(cancelled.exitCode, 2u);
    EXPECT_EQ(asked, L"Sonivell is running. Please close it (Quit in its tray menu) and press Retry.");
    EXPECT_EQ(fileText(program), before);

    const Finished notUninstalled = uninstall();
    ASSERT_TRUE(notUninstalled.ended) << notUninstalled.output;
    EXPECT_EQ(notUninstalled.exitCode, 2u);
    EXPECT_TRUE(fs::is_regular_file(program));
    EXPECT_TRUE(keyExists(kUninstallKey));

    running.close();
    const Finished uninstalled = uninstall();
    ASSERT_TRUE(uninstalled.ended) << uninstalled.output;
    EXPECT_FALSE(fs::exists(program));
    EXPECT_FALSE(keyExists(kUninstallKey));
}
