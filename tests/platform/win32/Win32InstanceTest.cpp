// One instance per user across processes: a later start sees the running
// one's claim, asks it to show itself, and the claim ends with its process.
// The running instance is this test program started again as a child.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/win32/Win32EventLoop.h"
#include "platform/win32/Win32InstanceLock.h"
#include "platform/win32/Win32ShowRequests.h"
#include "platform/win32/WideText.h"
#include "support/TempFolder.h"

#include <windows.h>

using namespace std::chrono_literals;
using namespace sonivell::platform;

namespace {

constexpr char kChildVariable[] = "SONIVELL_INSTANCE_CHILD";

std::wstring readyEventName(const std::string& name) { return *win32::toWide("Local\\" + name + ".ready"); }

// The child: claims the instance, listens, says it is ready, and ends with
// status 0 once a show request arrived (3 without one).
TEST(Win32InstanceChild, runsAsTheFirstInstance) {
    const char* name = std::getenv(kChildVariable);
    if (name == nullptr) GTEST_SKIP() << "runs only as the child of the test below";
    win32::Win32EventLoop loop;
    win32::Win32InstanceLock lock(name);
    win32::Win32ShowRequests requests(name);
    if (!lock.tryAcquire()) std::exit(1);
    bool shown = false;
    if (!requests.listen([&] { shown = true; })) std::exit(2);
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, readyEventName(name).c_str());
    SetEvent(ready);
    loop.waitFor(20s, [&] { return shown; });
    // Lingers a little with the claim held, so the parent can see it.
    loop.waitFor(300ms, [] { return false; });
    CloseHandle(ready);
    std::exit(shown ? 0 : 3);
}

TEST(Win32Instance, aLaterStartInAnotherProcessIsRefusedAndAsksTheFirstToShow) {
    const std::string name = "Tarnwheel.SonivellTest." + sonivell::test::MakeTempFolder("p").filename().string();
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, readyEventName(name).c_str());
    ASSERT_NE(ready, nullptr);

    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=Win32InstanceChild.*";
    ASSERT_TRUE(SetEnvironmentVariableW(L"SONIVELL_INSTANCE_CHILD", win32::toWide(name)->c_str()));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                        &startup, &child);
    SetEnvironmentVariableW(L"SONIVELL_INSTANCE_CHILD", nullptr);
    ASSERT_TRUE(started);
    const HANDLE waitFor[2] = {ready, child.hProcess};
    ASSERT_EQ(WaitForMultipleObjects(2, waitFor, FALSE, 30000), WAIT_OBJECT_0) << "the child did not get ready";

    win32::Win32InstanceLock mine(name);
    EXPECT_FALSE(mine.tryAcquire());
    win32::Win32ShowRequests later(name);
    EXPECT_TRUE(later.requestShow());

    ASSERT_EQ(WaitForSingleObject(child.hProcess, 30000), WAIT_OBJECT_0);
    DWORD status = 99;
    GetExitCodeProcess(child.hProcess, &status);
    EXPECT_EQ(status, 0u) << "1: no claim, 2: no listening, 3: no request heard";
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    CloseHandle(ready);
    // The claim ended with the process.
    EXPECT_TRUE(mine.tryAcquire());
    EXPECT_FALSE(later.requestShow());
}

}  // namespace
