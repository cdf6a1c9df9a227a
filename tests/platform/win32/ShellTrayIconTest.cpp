// The tray icon through the shell (Wine's tray on a private X server with
// trayer here): added, changed and taken out; the shell's notices reach the
// handlers from the event loop and never after hide; balloons end; the
// icon comes back when the taskbar does; the menu opens and its choice
// arrives.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/ShellTrayIcon.h"
#include "platform/win32/TrayPictures.h"
#include "platform/win32/Win32EventLoop.h"

#include <windows.h>
#include <shellapi.h>

using namespace std::chrono_literals;
using namespace sonivell::platform;
using win32::ShellTrayIcon;

namespace {

struct Tray : testing::Test {
    void SetUp() override {
        if (!tray.isSystemTrayAvailable()) FAIL() << "no tray: run under a display with a tray host (windows-test.sh)";
    }
    // Whether the shell holds the icon: it changes only an icon it has.
    bool shellHasIcon() {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = static_cast<HWND>(tray.window());
        data.uID = tray.iconId();
        data.uFlags = NIF_TIP;
        wcscpy(data.szTip, L"probe");
        const bool there = Shell_NotifyIconW(NIM_MODIFY, &data) != 0;
        if (there) tray.setTip(tip);  // put the real tip back
        return there;
    }
    // As the shell reports an event (version 4: event and icon in lParam).
    void shellSays(unsigned event, unsigned icon = 0) {
        PostMessageW(static_cast<HWND>(tray.window()), ShellTrayIcon::callbackMessage(), MAKEWPARAM(10, 10),
                     MAKELPARAM(event, icon == 0 ? tray.iconId() : icon));
    }
    TrayIcon::Handlers recording() {
        return {[this](TrayIcon::Activation a) { activations.push_back(a); },
                [this](TrayIcon::BalloonEnd e) { balloonEnds.push_back(e); }, [this] { ++hostActivations; }};
    }
    void settle(std::chrono::milliseconds time = 200ms) { loop.waitFor(time, [] { return false; }); }

    win32::Win32EventLoop loop;
    ShellTrayIcon tray;
    std::string tip = "Sonivell";
    std::vector<TrayIcon::Activation> activations;
    std::vector<TrayIcon::BalloonEnd> balloonEnds;
    int hostActivations = 0;
};

TEST_F(Tray, theIconIsAddedChangedAndTakenOut) {
    ASSERT_TRUE(tray.show(tip, 0, recording()));
    EXPECT_TRUE(shellHasIcon());
    EXPECT_FALSE(tray.show(tip, 0, recording()));  // there already
    tip = "Sonivell – Grüße";
    EXPECT_TRUE(tray.setTip(tip));
    EXPECT_TRUE(tray.setPicture(tray.activityIcon(TrayIcon::Activity::Recording).handle));
    EXPECT_FALSE(tray.setPicture(9999));
    EXPECT_TRUE(tray.hide());
    EXPECT_FALSE(shellHasIcon());
    EXPECT_FALSE(tray.hide());
    EXPECT_FALSE(tray.setTip("x"));
    EXPECT_FALSE(tray.showBalloon("t", "x", 0));
    // Shown again, it is a new icon.
    ASSERT_TRUE(tray.show(tip, tray.programIcon().handle, recording()));
    EXPECT_TRUE(shellHasIcon());
}

TEST_F(Tray, theShellsNoticesArriveFromTheLoopAndNoneAfterHide) {
    ASSERT_TRUE(tray.show(tip, 0, recording()));
    shellSays(WM_LBUTTONDBLCLK);
    shellSays(WM_RBUTTONDOWN);
    shellSays(WM_MBUTTONUP);
    shellSays(WM_MOUSEMOVE);
    shellSays(NIN_KEYSELECT);
    shellSays(WM_LBUTTONDOWN, tray.iconId() + 7);  // another icon's
    EXPECT_TRUE(activations.empty());
    loop.waitFor(2s, [&] { return hostActivations == 1; });
    using A = TrayIcon::Activation;
    using M = TrayIcon::MouseAction;
    using B = TrayIcon::Button;
    EXPECT_EQ(activations, (std::vector<A>{{M::DoubleClick, B::Left}, {M::Down, B::Right}, {M::Up, B::Middle},
                                           {M::Move, B::Left}}));
    EXPECT_EQ(hostActivations, 1);

    shellSays(WM_LBUTTONDOWN);
    EXPECT_TRUE(tray.hide());
    settle();
    EXPECT_EQ(activations.size(), 4u);
}

TEST_F(Tray, aBalloonEndsByItsTimeByAClickOrWhenTakenDown) {
    ASSERT_TRUE(tray.show(tip, 0, recording()));
    ASSERT_TRUE(tray.showBalloon("Sonivell", "Sonivell is still running. Grüße", 300));
    loop.waitFor(3s, [&] { return !balloonEnds.empty(); });
    ASSERT_EQ(balloonEnds, std::vector<TrayIcon::BalloonEnd>{TrayIcon::BalloonEnd::TimedOut});

    ASSERT_TRUE(tray.showBalloon("Sonivell", "click me", 0));
    shellSays(NIN_BALLOONUSERCLICK);
    loop.waitFor(2s, [&] { return balloonEnds.size() == 2; });
    ASSERT_EQ(balloonEnds.size(), 2u);
    EXPECT_EQ(balloonEnds[1], TrayIcon::BalloonEnd::Clicked);

    ASSERT_TRUE(tray.showBalloon("Sonivell", "taken down", 0));
    EXPECT_TRUE(tray.hideBalloon());
    EXPECT_EQ(balloonEnds.size(), 2u);  // later, not inside the call
    loop.waitFor(2s, [&] { return balloonEnds.size() == 3; });
    ASSERT_EQ(balloonEnds.size(), 3u);
    EXPECT_EQ(balloonEnds[2], TrayIcon::BalloonEnd::Hidden);

    // One that is up when the icon goes is heard by nobody.
    ASSERT_TRUE(tray.showBalloon("Sonivell", "gone with the icon", 200));
    EXPECT_TRUE(tray.hide());
    settle(500ms);
    EXPECT_EQ(balloonEnds.size(), 3u);
}

TEST_F(Tray, theIconComesBackWhenTheTaskbarIsCreatedAgain) {
    ASSERT_TRUE(tray.show(tip, 0, recording()));
    ASSERT_TRUE(tray.setPicture(tray.activityIcon(TrayIcon::Activity::Listening).handle));
    // As after Explorer ended: the shell no longer has the icon.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = static_cast<HWND>(tray.window());
    data.uID = tray.iconId();
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    EXPECT_FALSE(shellHasIcon());
    // The new taskbar tells every top-level window.
    PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    loop.waitFor(3s, [&] { return tray.timesReAdded() == 1; });
    EXPECT_EQ(tray.timesReAdded(), 1);
    EXPECT_TRUE(shellHasIcon());
    // A hidden icon stays hidden.
    EXPECT_TRUE(tray.hide());
    PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    settle(300ms);
    EXPECT_EQ(tray.timesReAdded(), 1);
    EXPECT_FALSE(shellHasIcon());
}

TEST_F(Tray, theMenuOpensOnTheContextClickAndItsChoiceArrivesLater) {
    std::vector<std::string> chosen;
    tray.setMenu({{"Restore", [&] { chosen.push_back("Restore"); }}, {"Exit", [&] { chosen.push_back("Exit"); }}});
    EXPECT_TRUE(tray.setMenuText(1, "Exit Sonivell"));
    EXPECT_FALSE(tray.setMenuText(2, "no such entry"));
    ASSERT_TRUE(tray.show(tip, 0, recording()));
    // A user's keys: down to the second entry, then Enter.
    std::atomic<bool> pressed{false};
    std::thread user([&] {
        for (int i = 0; i < 200; ++i) {
            const HWND menu = FindWindowW(L"#32768", nullptr);
            if (menu != nullptr && IsWindowVisible(menu)) {
                std::this_thread::sleep_for(200ms);
                for (const WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) PostMessageW(menu, WM_KEYDOWN, key, 0);
                pressed = true;
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
    });
    shellSays(WM_CONTEXTMENU);
    loop.waitFor(10s, [&] { return !chosen.empty(); });
    user.join();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(chosen, std::vector<std::string>{"Exit"});
}

// Runs the script that clicks the icon through the X server (Wine starts
// Unix programs too, but does not wait for them: the script leaves its
// answer in a file under /tmp, Z:\tmp here). The loop runs meanwhile: Wine's
// tray shows the icon only while its window answers. True when it clicked.
bool clickIconOnScreen(win32::Win32EventLoop& loop, int button, int repeat = 1) {
    const char* source = std::getenv("SONIVELL_SOURCE_DIR");
    if (source == nullptr) {
        ADD_FAILURE() << "SONIVELL_SOURCE_DIR is not set (tests/run-test.sh sets it)";
        return false;
    }
    static int clicks = 0;
    const std::string result = "sonivell-click-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++clicks);
    const std::wstring resultHere = L"Z:\\tmp\\" + std::wstring(result.begin(), result.end());
    DeleteFileW(resultHere.c_str());
    std::wstring command = L"Z:\\bin\\sh " + std::wstring(source, source + std::strlen(source)) +
                           L"/tests/platform/win32/click-tray-icon.sh " + std::to_wstring(button) + L" " +
                           std::to_wstring(repeat) + L" /tmp/" + std::wstring(result.begin(), result.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "cannot start the click: error " << GetLastError();
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int i = 0; i < 400 && GetFileAttributesW(resultHere.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        loop.waitFor(50ms, [] { return false; });
    char status = '?';
    if (FILE* answer = _wfopen(resultHere.c_str(), L"rb")) {
        status = static_cast<char>(std::fgetc(answer));
        std::fclose(answer);
    }
    DeleteFileW(resultHere.c_str());
    if (status != '0') ADD_FAILURE() << "the click script answered " << status;
    return status == '0';
}

TEST_F(Tray, aUsersClicksOnTheIconReachTheHandlers) {
    using A = TrayIcon::Activation;
    using M = TrayIcon::MouseAction;
    using B = TrayIcon::Button;
    ASSERT_TRUE(tray.show(tip, 0, recording()));
    settle(300ms);  // the tray embeds the icon
    const auto saw = [&](A wanted) { return std::find(activations.begin(), activations.end(), wanted) != activations.end(); };
    ASSERT_TRUE(clickIconOnScreen(loop, 1));
    loop.waitFor(5s, [&] { return saw({M::Up, B::Left}); });
    EXPECT_TRUE(saw({M::Down, B::Left}));
    EXPECT_TRUE(saw({M::Up, B::Left}));
    ASSERT_TRUE(clickIconOnScreen(loop, 1, 2));
    loop.waitFor(5s, [&] { return saw({M::DoubleClick, B::Left}); });
    EXPECT_TRUE(saw({M::DoubleClick, B::Left}));
    // The right button, with no menu set: the clicks alone.
    ASSERT_TRUE(clickIconOnScreen(loop, 3));
    loop.waitFor(5s, [&] { return saw({M::Up, B::Right}); });
    EXPECT_TRUE(saw({M::Down, B::Right}));
    EXPECT_TRUE(saw({M::Up, B::Right}));
}

TEST_F(Tray, eachActivityHasItsOwnPictureMadeOnce) {
    const Picture idle = tray.programIcon();
    EXPECT_EQ(idle.type, PictureType::Icon);
    EXPECT_NE(idle.handle, 0u);
    EXPECT_EQ(tray.activityIcon(TrayIcon::Activity::Idle), idle);
    const Picture listening = tray.activityIcon(TrayIcon::Activity::Listening);
    const Picture recordingPicture = tray.activityIcon(TrayIcon::Activity::Recording);
    EXPECT_NE(listening.handle, idle.handle);
    EXPECT_NE(recordingPicture.handle, listening.handle);
    EXPECT_EQ(tray.activityIcon(TrayIcon::Activity::Recording), recordingPicture);
}

// The pixel of a drawn icon at (x, y) as 0xAARRGGBB.
std::uint32_t pixelOf(HICON icon, int size, int x, int y) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return 0xDEADBEEF;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size * size));
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = size;
    format.bmiHeader.biHeight = -size;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    const HDC screen = GetDC(nullptr);
    GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(size), pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return pixels[static_cast<std::size_t>(y * size + x)];
}

TEST(TrayPictures, theBlueTWithAGreenRingOrARedDisc) {
    constexpr int size = 32;
    struct Case {
        TrayIcon::Activity activity;
        std::uint32_t dotCentre;  // at the dot's middle
        std::uint32_t dotRing;    // inside its edge
    };
    const Case cases[] = {
        {TrayIcon::Activity::Idle, 0x00000000, 0x00000000},
        {TrayIcon::Activity::Listening, 0xFFFFFFFF, 0xFF2F9E44},
        {TrayIcon::Activity::Recording, 0xFFE03131, 0xFFE03131},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.activity));
        const auto icon = static_cast<HICON>(win32::drawProgramIcon(c.activity, size));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(pixelOf(icon, size, 7, 7), 0xFF1E5FD0u);    // the bar of the "T"
        EXPECT_EQ(pixelOf(icon, size, 14, 28), 0xFF1E5FD0u);  // its stem, below the dot
        EXPECT_EQ(pixelOf(icon, size, 1, 31), 0x00000000u);   // beside the stem: nothing
        EXPECT_EQ(pixelOf(icon, size, 23, 23), c.dotCentre);
        EXPECT_EQ(pixelOf(icon, size, 23, 16), c.dotRing);
        DestroyIcon(icon);
    }
    EXPECT_EQ(win32::drawProgramIcon(TrayIcon::Activity::Idle, 0), nullptr);
}

}  // namespace
