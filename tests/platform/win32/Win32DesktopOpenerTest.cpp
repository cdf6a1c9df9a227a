// The shell's "open" verb behind our DesktopOpener: what it refuses without
// bothering the shell, and a folder that opens in Explorer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win32/Win32DesktopOpener.h"
#include "platform/win32/WideText.h"
#include "support/TempFolder.h"

#include <windows.h>

using namespace std::chrono_literals;
using namespace sonivell::platform;
namespace fs = std::filesystem;

namespace {

// Copies the path's char8_t bytes one for one into a std::string, so the text stays UTF-8 whatever
// the narrow code page is.
std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// Both paths exist once SetUp has run, and each refusal case derives its missing or malformed path
// from them.
struct Context {
    std::string folder;
    std::string file;  // a type no program is registered for
};

// asFolder picks openFolder over openFile; path is a lambda without captures, which converts to
// this function pointer.
struct Refusal {
    const char* name;
    bool asFolder;
    std::string (*path)(const Context&);
};

class Win32DesktopOpenerTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = sonivell::test::MakeTempFolder("sonivell-open-");
        // A fatal failure here keeps the test body from running against an empty root.
        ASSERT_FALSE(root_.empty());
        // Not ASCII, so the UTF-8 to UTF-16 way is part of every case.
        folder_ = root_ / u8"Aufnahmen Grüße 录音";
        fs::create_directories(folder_);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // any case uses it.
        std::ofstream(folder_ / "take.sonivell-no-handler") << "x";
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(root_, ignored);
    }
    Context context() const { return {utf8(folder_), utf8(folder_ / "take.sonivell-no-handler")}; }

    fs::path root_;
    fs::path folder_;
};

// Explorer's top-level window showing the folder (its caption names it).
HWND explorerWindowOf(const std::wstring& folderName) {
    // The callback has no captures so it can pass as EnumWindows' function pointer; the name and
    // the result travel through LPARAM in this struct.
    struct Search {
        std::wstring name;
        HWND found = nullptr;
    } search{folderName};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            wchar_t caption[512] = {};
            GetWindowTextW(window, caption, 512);
            // Returning TRUE moves on to the next window; FALSE stops at the first visible one
            // whose caption contains the name.
            if (!IsWindowVisible(window) || std::wstring(caption).find(s->name) == std::wstring::npos) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

TEST_F(Win32DesktopOpenerTest, refusesWhatTheShellCannotOpen) {
    const Refusal cases[] = {
        {"missing file", false, [](const Context& c) { return c.folder + "\\gone.wav"; }},
        {"missing folder", true, [](const Context& c) { return c.folder + "\\gone"; }},
        {"a folder as a file", false, [](const Context& c) { return c.folder; }},
        {"a file as a folder", true, [](const Context& c) { return c.file; }},
        {"bytes that are not UTF-8", true, [](const Context& c) { return c.folder + "\xff"; }},
        {"a NUL inside", true, [](const Context& c) { return c.folder + std::string("\0x", 2); }},
        {"empty", true, [](const Context&) { return std::string(); }},
        {"empty file", false, [](const Context&) { return std::string(); }},
        {"no program for its type", false, [](const Context& c) { return c.file; }},
    };
    win32::Win32DesktopOpener opener;
    for (const auto& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        const std::string path = refusal.path(context());
        EXPECT_FALSE(refusal.asFolder ? opener.openFolder(path) : opener.openFile(path));
    }
}

TEST_F(Win32DesktopOpenerTest, aFolderOpensInExplorer) {
    win32::Win32DesktopOpener opener;
    // Forward slashes, as our paths may have them.
    std::string path = context().folder;
    // Every backslash becomes a slash, so openFolder must accept that separator.
    std::replace(path.begin(), path.end(), '\\', '/');
    ASSERT_TRUE(opener.openFolder(path));
    HWND window = nullptr;
    // Captions are read as UTF-16, so the last path component is converted with toWide for the
    // substring match.
    const auto name = win32::toWide(utf8(folder_.filename()));
    ASSERT_TRUE(name.has_value());
    // Up to 300 tries 50 ms apart, about 15 s, ending as soon as a window is found.
    for (int i = 0; i < 300 && window == nullptr; ++i) {
        window = explorerWindowOf(*name);
        if (window == nullptr) std::this_thread::sleep_for(50ms);
    }
    ASSERT_NE(window, nullptr) << "no window shows the folder";
    // Posted rather than sent, so the test does not wait on Explorer's thread while the window
    // closes.
    PostMessageW(window, WM_CLOSE, 0, 0);
}
