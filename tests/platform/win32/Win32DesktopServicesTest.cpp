// The shell's folders, the event log, message boxes and the folder browser
// on Windows. The dialogs are answered from a helper thread the way a user
// would: it finds the box of the test's thread and presses its button.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/KnownFolders.h"
#include "platform/win32/ShellFolderDialog.h"
#include "platform/win32/Win32EventLog.h"
#include "platform/win32/Win32EventLoop.h"
#include "platform/win32/Win32MessageBoxes.h"
#include "platform/win32/WideText.h"
#include "support/TempFolder.h"

#include <windows.h>
#include <commctrl.h>

using namespace std::chrono_literals;
using namespace sonivell::platform;
namespace fs = std::filesystem;

namespace {

// Building the path from char8_t makes the bytes read as UTF-8; a path from std::string on Windows
// would read them in the narrow code page.
fs::path utf8Path(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

// A dialog box (class #32770) that the thread shows; nullptr when none.
HWND dialogOf(DWORD thread) {
    // Keeps the first of the thread's top-level windows whose class is the dialog class; a longer
    // class name is cut to 15 characters and cannot match.
    HWND found = nullptr;
    EnumThreadWindows(
        thread,
        [](HWND window, LPARAM result) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (std::wstring(name) != L"#32770") return TRUE;
            *reinterpret_cast<HWND*>(result) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The text of the item selected in the dialog's folder tree; "" when none.
std::string selectedFolderName(HWND dialog) {
    // The first child of class SysTreeView32 is taken as the folder tree; without one the result
    // is empty.
    HWND tree = nullptr;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM result) -> BOOL {
            wchar_t name[32] = {};
            GetClassNameW(child, name, 32);
            if (std::wstring(name) != L"SysTreeView32") return TRUE;
            *reinterpret_cast<HWND*>(result) = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&tree));
    if (tree == nullptr) return {};
    const auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (item == nullptr) return {};
    wchar_t text[260] = {};
    TVITEMW data{};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = 260;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    // Returned as UTF-8 for comparison with the test's expected folder name.
    return win32::toUtf8(text);
}

// Presses a button of the thread's next dialog once it is up and ready
// says so (at most 15 s), as a user would; what the dialog showed is kept
// for the test. Never a fixed wait: this machine may be slow.
class DialogAnswer {
public:
    // thread_ and dialog_ are declared before helper_, so both are set before the helper reads
    // them; the object must be built on the thread that then shows the dialog, and by default it
    // presses as soon as the dialog exists.
    explicit DialogAnswer(int button, std::function<bool(HWND)> ready = [](HWND) { return true; })
        : thread_(GetCurrentThreadId()), helper_([this, button, ready = std::move(ready)] {
              // Up to 300 polls 50 ms apart, about 15 s, until a dialog of that thread appears.
              for (int i = 0; i < 300 && dialog_ == nullptr; ++i) {
                  dialog_ = dialogOf(thread_);
                  std::this_thread::sleep_for(50ms);
              }
              // With no dialog nothing is pressed and found() reports false.
              if (dialog_ == nullptr) return;
              // After the same 15 s limit the button is pressed even if ready never held.
              for (int i = 0; i < 300 && !ready(dialog_); ++i) std::this_thread::sleep_for(50ms);
              wchar_t text[512] = {};
              GetWindowTextW(dialog_, text, 512);
              caption_ = win32::toUtf8(text);
              GetDlgItemTextW(dialog_, 0xFFFF, text, 512);  // a message box's text
              message_ = win32::toUtf8(text);
              // Collects every child's text, returning TRUE to keep enumerating, so a test can
              // look for a label among them.
              EnumChildWindows(
                  dialog_,
                  [](HWND child, LPARAM texts) -> BOOL {
                      wchar_t childText[512] = {};
                      GetWindowTextW(child, childText, 512);
                      reinterpret_cast<std::vector<std::string>*>(texts)->push_back(win32::toUtf8(childText));
                      return TRUE;
                  },
                  reinterpret_cast<LPARAM>(&texts_));
              // WM_COMMAND with the button's id acts as a click; posting leaves it to the dialog's
              // own loop on the test's thread.
              PostMessageW(dialog_, WM_COMMAND, button, 0);
          }) {}
    // Joining here keeps the helper from outliving the members it writes.
    ~DialogAnswer() { join(); }
    DialogAnswer(const DialogAnswer&) = delete;
    DialogAnswer& operator=(const DialogAnswer&) = delete;
    // Call before reading caption_, message_ or texts_, which the helper writes.
    void join() {
        if (helper_.joinable()) helper_.join();
    }
    bool found() const { return dialog_ != nullptr; }
    std::string caption_;
    std::string message_;
    std::vector<std::string> texts_;  // of the dialog's controls

private:
    DWORD thread_;
    std::atomic<HWND> dialog_{nullptr};
    std::thread helper_;
};

TEST(KnownFolders, theUsersFoldersExistWithoutATrailingSeparator) {
    win32::KnownFolders folders;
    // Each of the four folders must exist and lack a trailing backslash.
    for (const int id : {CSIDL_DESKTOP, CSIDL_PERSONAL, CSIDL_MYMUSIC, CSIDL_PROFILE}) {
        SCOPED_TRACE(id);
        const auto path = folders.specialFolderPath(id);
        ASSERT_TRUE(path.has_value());
        EXPECT_TRUE(fs::is_directory(utf8Path(*path))) << *path;
        EXPECT_NE(path->back(), '\\');
    }
    const auto profile = folders.specialFolderPath(CSIDL_PROFILE);
    // The desktop must sit directly inside the profile folder.
    EXPECT_EQ(utf8Path(*folders.specialFolderPath(CSIDL_DESKTOP)).parent_path(), utf8Path(*profile));
    EXPECT_FALSE(folders.specialFolderPath(0x7777).has_value());
}

TEST(Win32EventLog, takesAnyTextWithoutFailing) {
    win32::Win32EventLog log("Sonivell test");
    EXPECT_TRUE(log.isOpen());
    // Valid and invalid UTF-8, an embedded NUL and empty text; nothing is checked but that
    // writeError returns for each.
    for (const std::string& text : {std::string("Error in WaveInRecorder.StartRecord"), std::string("Grüße 录音"),
                                   std::string("bad \xff bytes"), std::string("nul\0inside", 10), std::string()})
        log.writeError(text);
}

TEST(Win32MessageBoxes, theBoxShowsTheTextAndEventsGoOnUntilItIsClosed) {
    win32::Win32EventLoop loop;
    // Atomic because the helper thread reads it in its ready check.
    std::atomic<int> ticks = 0;
    const auto timer = loop.startTimer(20ms, [&] { ++ticks; });
    win32::Win32MessageBoxes boxes;
    // Closed only once the timer ticked inside the box's own loop.
    DialogAnswer answer(IDOK, [&](HWND) { return ticks >= 3; });
    // Blocks the test thread in the box's modal loop until the helper presses OK, so ticks grow
    // only if timers fire inside that loop.
    boxes.show("Could not start monitoring! Grüße", "Sonivell", MessageIcon::Exclamation);
    answer.join();
    loop.stopTimer(timer);
    ASSERT_TRUE(answer.found());
    EXPECT_EQ(answer.caption_, "Sonivell");
    EXPECT_EQ(answer.message_, "Could not start monitoring! Grüße");
    EXPECT_GE(ticks, 3);
}

TEST(ShellFolderDialog, showsTheInitialFolderAndGivesItBackOrNothingWhenCancelled) {
    const fs::path base = sonivell::test::MakeTempFolder("sonivell-browse-");
    const fs::path folder = base / fs::path(u8"Aufnahmen Grüße");
    fs::create_directory(folder);
    const std::u8string folderText = folder.u8string();
    const std::string initial(folderText.begin(), folderText.end());
    win32::ShellFolderDialog dialog;
    {
        // Pressing OK only once the tree selects the initial folder proves the dialog opened
        // there.
        DialogAnswer answer(IDOK, [](HWND dialog) { return selectedFolderName(dialog) == "Aufnahmen Grüße"; });
        const std::string chosen = dialog.browseForFolder(0, "Please select folder:", initial);
        answer.join();
        ASSERT_TRUE(answer.found());
        // Both sides are paths built from UTF-8, so the non-ASCII name is not read through the
        // narrow code page.
        EXPECT_EQ(utf8Path(chosen), folder);
        // The prompt must be among the dialog's control texts.
        EXPECT_NE(std::find(answer.texts_.begin(), answer.texts_.end(), "Please select folder:"), answer.texts_.end());
    }
    {
        DialogAnswer answer(IDCANCEL);
        // Cancel must give an empty string; the destructor joins the helper at the end of the
        // block.
        EXPECT_EQ(dialog.browseForFolder(0, "Please select folder:", initial), "");
    }
    // Without an error_code this overload throws if removal fails.
    fs::remove_all(base);
}

}  // namespace
