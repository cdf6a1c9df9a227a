// sonivell.exe: the window program over the real Win32 platform. A
// GUI-subsystem program (no console window of its own when started from the
// desktop); started from a command prompt it writes --help, --version and
// its errors to that prompt's console, and --headless and --split run there.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/NoFormatChooser.h"
#include "app/SplitCommand.h"
#include "app/WindowsConsole.h"
#include "app/WindowsHeadless.h"
#include "common/AppTitle.h"
#include "platform/FileSettingsStore.h"
#include "platform/SkinFramework.h"
#include "platform/win32/AcmConversionStreams.h"
#include "platform/win32/KnownFolders.h"
#include "platform/win32/RunKeyAutostart.h"
#include "platform/win32/ShellFolderDialog.h"
#include "platform/win32/ShellTrayIcon.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32DesktopOpener.h"
#include "platform/win32/Win32EventLog.h"
#include "platform/win32/Win32EventLoop.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32Files.h"
#include "platform/win32/Win32InstanceLock.h"
#include "platform/win32/Win32MessageBoxes.h"
#include "platform/win32/Win32MessageWindows.h"
#include "platform/win32/Win32ShowRequests.h"
#include "platform/win32/WinmmMixer.h"
#include "platform/win32/WinmmWaveIn.h"
#include "ui/win32/Form1Window.h"

#include <windows.h>
#include <commctrl.h>

using namespace sonivell;
namespace win32p = sonivell::platform::win32;

namespace {

// The native controls take the desktop's theme; the skin file of the
// Qt face does not apply to them, and the face offers no skinnable window,
// so the form never calls this.
class NoSkinFramework final : public platform::SkinFramework {
public:
    void LoadSkin(const std::string&, const std::string&) override { throw std::runtime_error(kText); }
    std::int32_t ApplyOptions() const override { return 0; }
    void setApplyOptions(std::int32_t) override {}
    void setAutoApplyNewWindows(bool) override {}
    void setAutoApplyNewThreads(bool) override {}
    void ApplyWindow(platform::Hwnd) override { throw std::runtime_error(kText); }

private:
    static constexpr const char* kText = "Skins do not apply to the Windows controls";
};

// The console's Ctrl-C, Ctrl-Break and close box, and the end of the
// session, on the console's own thread: the window is asked to close (the
// orderly close, on the GUI thread) and the handler waits for it, since
// the process ends when the handler returns.
HWND consoleWindowToClose = nullptr;
HANDLE closedEvent = nullptr;

BOOL WINAPI consoleControl(DWORD event) {
    if (consoleWindowToClose == nullptr) return FALSE;
    PostMessageW(consoleWindowToClose, WM_CLOSE, 0, 0);
    // Ctrl-C may return at once; a closing console ends the process after
    // about five seconds, so the close has until then.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        WaitForSingleObject(closedEvent, 4500);
    }
    return TRUE;
}

int RunWindow(const WindowsConsole& console) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_UPDOWN_CLASS |
                                                       ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);

    // The real platform.
    win32p::Win32EventLoop loop;
    win32p::Win32MessageWindows windows;
    win32p::Win32MessageBoxes boxes;
    win32p::Win32EventLog log;
    win32p::Win32FileSystem fileSystem;
    win32p::WinmmWaveIn waveIn;
    win32p::WinmmMixer mixer;
    win32p::Win32Files files;
    win32p::AcmConversionStreams streams;
    NoFormatChooser formatChooser;
    win32p::ShellFolderDialog folderDialog;
    win32p::KnownFolders userFolders;
    platform::FileSettingsStore settings(platform::FileSettingsStore::defaultConfigRoot(), &log);
    AppTitle appTitle;
    win32p::Win32InstanceLock instanceLock;
    win32p::ShellTrayIcon trayIcon;
    win32p::RunKeyAutostart autostart;
    NoSkinFramework skinFramework;
    win32p::Win32ShowRequests showRequests;
    win32p::Win32DesktopOpener opener;

    win32::Form1Window window(Form1Services{
        loop, loop, loop, boxes, log, fileSystem, settings, appTitle,
        CaptureServices{waveIn, windows, loop, boxes, log, &mixer}, files, streams, formatChooser, folderDialog,
        userFolders, instanceLock, trayIcon, autostart, skinFramework, [] { PostQuitMessage(0); }, &showRequests,
        &opener});
    Form1& form = window.form();

    closedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (console.attached()) {
        consoleWindowToClose = window.window();
        SetConsoleCtrlHandler(&consoleControl, TRUE);
    }
    const auto finish = [&](int status) {
        consoleWindowToClose = nullptr;
        SetEvent(closedEvent);
        return status;
    };

    form.Form_Load();
    // Another instance runs (it was asked to show its window), or a close
    // request came while start-up showed a message.
    if (form.endedAtStart() || form.unloaded()) return finish(0);
    form.ShowAfterLoad();
    if (form.unloaded()) return finish(0);

    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (window.PreTranslateMessage(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // WM_QUIT comes from the form's end (after the orderly close); any
    // other end of the loop still closes it in order.
    form.Form_QueryUnload();
    return finish(0);
}

}  // namespace

int wmain(int, wchar_t*[]) {
    const WindowsConsole console;
    // Decided before any window: the same command line as on Linux.
    const CommandLine line = ParseCommandLine(WindowsArguments());
    switch (line.mode) {
        case CommandLine::Mode::Error:
            console.err("sonivell: " + line.text + "\nTry \"sonivell --help\".\n");
            return 2;
        case CommandLine::Mode::Help: console.out(line.text); return 0;
        case CommandLine::Mode::Version: console.out(std::string("sonivell ") + SONIVELL_VERSION + "\n"); return 0;
        case CommandLine::Mode::Headless: return RunHeadless();
        case CommandLine::Mode::Split: return RunSplit(line);
        case CommandLine::Mode::Window: break;
    }
    return RunWindow(console);
}
