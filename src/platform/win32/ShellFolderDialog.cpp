#include "platform/win32/ShellFolderDialog.h"

#include <vector>

#include "platform/win32/WideText.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

namespace sonivell::platform::win32 {

namespace {

// The browser's newer face (resizable, "Make New Folder") needs COM in a
// single-threaded apartment on this thread for the dialog's time.
class ComApartment {
public:
    ComApartment() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComApartment() {
        if (ok_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    [[nodiscard]] bool ok() const { return ok_; }

private:
    bool ok_;
};

struct ItemIdList {
    PIDLIST_ABSOLUTE item;
    ~ItemIdList() { CoTaskMemFree(item); }
};

// Selects the initial folder once the browser is up; ignores everything
// else, and any failure.
int CALLBACK browseCallback(HWND dialog, UINT message, LPARAM, LPARAM initialFolder) {
    const auto* folder = reinterpret_cast<const wchar_t*>(initialFolder);
    if (message == BFFM_INITIALIZED && folder != nullptr && *folder != L'\0') {
        const DWORD attributes = GetFileAttributesW(folder);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, initialFolder);
            // Once more when the browser has finished setting itself up: a
            // browser still filling its tree (Wine's, the first time in a
            // process) can drop the first request. The text outlives the
            // dialog's loop.
            PostMessageW(dialog, BFFM_SETSELECTIONW, TRUE, initialFolder);
        }
    }
    return 0;
}

}  // namespace

std::string ShellFolderDialog::browseForFolder(Hwnd owner, const std::string& title, const std::string& initialFolder) {
    const ComApartment com;
    const std::wstring prompt = toWideForDisplay(title);
    const std::wstring initial = toWide(initialFolder).value_or(std::wstring());
    BROWSEINFOW info{};
    info.hwndOwner = reinterpret_cast<HWND>(owner);
    info.lpszTitle = prompt.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | (com.ok() ? BIF_NEWDIALOGSTYLE : 0);
    info.lpfn = &browseCallback;
    info.lParam = reinterpret_cast<LPARAM>(initial.c_str());
    const ItemIdList chosen{SHBrowseForFolderW(&info)};
    if (chosen.item == nullptr) return {};  // cancelled
    // A chosen item without a file-system path reads as a cancel.
    std::vector<wchar_t> path(32768, L'\0');
    if (!SHGetPathFromIDListEx(chosen.item, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT)) return {};
    return toUtf8(path.data());
}

}  // namespace sonivell::platform::win32
