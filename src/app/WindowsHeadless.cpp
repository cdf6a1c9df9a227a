#include "app/WindowsHeadless.h"

#include <atomic>
#include <memory>

#include "app/Headless.h"
#include "app/HeadlessLog.h"
#include "app/HeadlessRun.h"
#include "app/NoFormatChooser.h"
#include "common/AppTitle.h"
#include "platform/FileSettingsStore.h"
#include "platform/win32/AcmConversionStreams.h"
#include "platform/win32/Handles.h"
#include "platform/win32/KnownFolders.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32EventLoop.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32Files.h"
#include "platform/win32/Win32InstanceLock.h"
#include "platform/win32/Win32MessageWindows.h"
#include "platform/win32/WinmmMixer.h"
#include "platform/win32/WinmmWaveIn.h"

// <windows.h> after our own headers: its macros clash with their names.
#include "platform/win32/MessageOnlyWindow.h"

#include <shellapi.h>

namespace sonivell {

namespace win32p = platform::win32;

std::vector<std::string> WindowsArguments() {
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> list(CommandLineToArgvW(GetCommandLineW(), &count),
                                                              &LocalFree);
    std::vector<std::string> arguments;
    for (int i = 0; list && i < count; ++i) arguments.push_back(win32p::toUtf8(list.get()[i]));
    return arguments;
}

namespace {

constexpr wchar_t kClassName[] = L"SonivellHeadless";

// The hidden top-level window that hears the requests to stop: taskkill
// without /F and the end of the session reach only top-level windows.
struct StopWindow {
    HeadlessRecorder& recorder;
    bool ended = false;

    void end() {
        if (ended) return;
        ended = true;
        recorder.close();
        PostQuitMessage(0);
    }
};

LRESULT CALLBACK stopProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* stop = reinterpret_cast<StopWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (stop != nullptr) {
        switch (message) {
            case WM_CLOSE: stop->end(); return 0;
            case WM_QUERYENDSESSION: return TRUE;
            case WM_ENDSESSION:
                // The process may end as soon as this returns.
                if (wParam != FALSE) stop->end();
                return 0;
            default: break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The console's events come on a thread of their own: the stop window is
// asked to close on the loop's thread, and for the console's close, the end
// of the session or the log-off, this thread waits for the file to be
// complete, since the process ends when the handler returns.
std::atomic<HWND> consoleStopWindow{nullptr};
HANDLE consoleClosed = nullptr;

BOOL WINAPI consoleControl(DWORD event) {
    const HWND window = consoleStopWindow.load();
    if (window == nullptr) return FALSE;
    PostMessageW(window, WM_CLOSE, 0, 0);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        WaitForSingleObject(consoleClosed, 4500);
    }
    return TRUE;
}

}  // namespace

int RunHeadless() {
    win32p::Win32EventLoop loop;
    win32p::Win32MessageWindows windows;
    HeadlessLog log;
    win32p::Win32FileSystem fileSystem;
    win32p::WinmmWaveIn waveIn;
    win32p::WinmmMixer mixer;
    win32p::Win32Files files;
    win32p::AcmConversionStreams streams;
    NoFormatChooser formatChooser;
    win32p::KnownFolders userFolders;
    platform::FileSettingsStore settings(platform::FileSettingsStore::defaultConfigRoot(), &log);
    win32p::Win32InstanceLock instanceLock;
    AppTitle appTitle;

    HeadlessRecorder recorder(HeadlessServices{loop, loop, fileSystem, settings, appTitle, log,
                                               CaptureServices{waveIn, windows, loop, log, log, &mixer}, files, streams,
                                               formatChooser, userFolders, instanceLock});
    StopWindow stop{recorder};
    const HWND window = win32p::createHiddenWindow(kClassName, &stopProcedure, &stop, L"Sonivell");
    if (window == nullptr) {
        log.writeError("No window for stop requests; the recorder does not start");
        return 1;
    }
    const win32p::UniqueHandle closed(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    consoleClosed = closed.get();
    consoleStopWindow.store(window);
    // Heard from before start-up on: a request during it ends the run as
    // soon as the loop runs.
    SetConsoleCtrlHandler(&consoleControl, TRUE);

    const int status = RunHeadlessRecorder(
        recorder, HeadlessLoop{[] {
                                   MSG message{};
                                   while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                                       TranslateMessage(&message);
                                       DispatchMessageW(&message);
                                   }
                                   return message.message == WM_QUIT ? static_cast<int>(message.wParam) : 0;
                               },
                               [](int code) { PostQuitMessage(code); }});
    stop.ended = true;
    consoleStopWindow.store(nullptr);
    SetEvent(closed.get());
    SetConsoleCtrlHandler(&consoleControl, FALSE);
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
    return status;
}

}  // namespace sonivell
