/*
 * Supplies the Windows side of reading settings files and rewriting them safely. Reader opens an
 * existing file for sequential reads and tells a missing file apart from one that exists but
 * cannot be read. Writing is split into steps: makeFolders builds the folder, writeTemporary
 * writes and flushes a uniquely named temporary file, keepAside keeps the current file under
 * another name, and replace moves the temporary over the target, while discard deletes a temporary
 * instead. Each failing step puts a readable reason into why.
 */
#include "platform/SettingsFile.h"

#include <atomic>
#include <cwchar>

#include "platform/win32/WideText.h"

#include <windows.h>
#include <shlobj.h>

namespace sonivell::platform::settings_file {

namespace {

using win32::errorText;
using win32::toUtf8;
using win32::toWide;

std::string lastError() { return errorText(GetLastError()); }

bool isDirectory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A path the system cannot take is reported like a missing folder.
std::wstring wideOrEmpty(const std::string& path) { return toWide(path).value_or(std::wstring()); }

}  // namespace

const char kSeparator = '\\';

std::string defaultRoot() {
    wchar_t* folder = nullptr;
    std::string root;
    // The roaming application data folder comes first; when the shell cannot give it, the APPDATA
    // variable is used, and an empty result means neither was found.
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder)) && folder != nullptr)
        root = toUtf8(folder);
    // CoTaskMemFree accepts null, so it runs whether or not the call succeeded.
    CoTaskMemFree(folder);
    if (root.empty()) {
        const wchar_t* appData = _wgetenv(L"APPDATA");
        if (appData != nullptr) root = toUtf8(appData);
    }
    return root;
}

bool isPlainName(std::string_view name) {
    // Names that Windows would trim or that it reserves are refused: "notes." and "notes " end in
    // a dot or a space, and "." and ".." name folders.
    if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ') return false;
    for (const char c : name) {
        // Control characters and the characters Windows forbids in names are refused.
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
            return false;
    }
    // The name must also convert to UTF-16.
    return toWide(name).has_value();
}

Reader::Reader(const std::string& path) {
    const auto wide = toWide(path);
    if (!wide || wide->empty()) return;
    // Others may replace the file while it is read: a write renames over it.
    const HANDLE file = CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A missing file or folder is not an error: state_ keeps its initial value rather than
        // becoming Unreadable.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
        state_ = State::Unreadable;
        // A folder in its place cannot be opened as a file at all.
        why_ = isDirectory(*wide) ? "it is not a file" : "the file cannot be read (" + errorText(error) + ")";
        return;
    }
    // Devices and pipes open as files too, so only a disk file is accepted.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        state_ = State::Unreadable;
        why_ = "it is not a file";
        return;
    }
    state_ = State::Open;
    file_ = reinterpret_cast<std::intptr_t>(file);
}

Reader::~Reader() {
    if (state_ == State::Open) CloseHandle(reinterpret_cast<HANDLE>(file_));
}

long long Reader::read(char* data, std::size_t count) {
    if (state_ != State::Open) return -1;
    DWORD n = 0;
    // At most 1 GiB is read per call, so the count fits ReadFile's 32-bit argument; a larger
    // request returns a short count.
    const DWORD asked = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
    if (!ReadFile(reinterpret_cast<HANDLE>(file_), data, asked, &n, nullptr)) {
        why_ = lastError();
        return -1;
    }
    return n;
}

bool makeFolders(const std::string& folder, std::string& why) {
    const std::wstring wide = wideOrEmpty(folder);
    if (wide.empty()) {
        why = "not a valid path";
        return false;
    }
    // Each part in turn; the drive ("C:") and the parts that exist refuse
    // to be made, which is fine: only the whole path counts.
    DWORD error = ERROR_SUCCESS;
    for (std::size_t pos = 1; pos <= wide.size(); ++pos) {
        // Example: "C:\a\b" tries "C:", then "C:\a", then "C:\a\b", each ending at a separator or
        // at the end of the path.
        if (pos != wide.size() && wide[pos] != L'\\' && wide[pos] != L'/') continue;
        const std::wstring part = wide.substr(0, pos);
        // Only the last error other than already-exists is kept, and it matters only if the whole
        // path is not a folder afterwards.
        if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) error = GetLastError();
    }
    if (isDirectory(wide)) return true;
    // When every step reported success or already-exists yet no folder is there, as when a file
    // holds the name, ERROR_DIRECTORY is reported.
    why = errorText(error == ERROR_SUCCESS ? ERROR_DIRECTORY : error);
    return false;
}

std::string writeTemporary(const std::string& folder, const std::string& stem, const std::string& text,
                           std::string& why) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = folder + "\\." + stem + "." + std::to_string(GetCurrentProcessId()) + "-" +
                                      std::to_string(counter++) + ".tmp";
        const std::wstring wide = wideOrEmpty(temporary);
        // CREATE_NEW fails on an existing name instead of overwriting it, and share mode 0 keeps
        // others out while the file is written.
        const HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;  // a name a crashed run left
            why = lastError();
            return {};
        }
        bool ok = true;
        for (std::size_t done = 0; ok && done < text.size();) {
            DWORD n = 0;
            // Written in pieces of at most 1 MiB, so each count fits WriteFile's 32-bit argument.
            const auto part = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 20));
            ok = WriteFile(file, text.data() + done, part, &n, nullptr) && n > 0;
            done += n;
        }
        // Flushed, so the contents reach the disk before the name is returned as ready.
        ok = ok && FlushFileBuffers(file);
        if (!ok) why = lastError();
        CloseHandle(file);
        if (ok) return temporary;
        // A failed temporary file is deleted, so only a complete file's name is ever returned.
        DeleteFileW(wide.c_str());
        return {};
    }
    // 100 names in a row were already taken.
    why = errorText(ERROR_FILE_EXISTS);
    return {};
}

bool keepAside(const std::string& path, const std::string& aside, std::string& why) {
    const std::wstring from = wideOrEmpty(path);
    const std::wstring to = wideOrEmpty(aside);
    if (!DeleteFileW(to.c_str())) {
        const DWORD error = GetLastError();
        // An old aside copy is removed first, and a missing one is fine. A folder by that name is
        // let through, and the link or move below then fails with its own error.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && !isDirectory(to)) {
            why = errorText(error);
            return false;
        }
    }
    // A hard link keeps the current file where it is under both names; where no link can be made,
    // the file is moved aside instead.
    if (CreateHardLinkW(to.c_str(), from.c_str(), nullptr) ||
        MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    why = lastError();
    return false;
}

bool replace(const std::string& temporary, const std::string& path, std::string& why) {
    // WRITE_THROUGH: the call returns once the move is on the disk.
    if (MoveFileExW(wideOrEmpty(temporary).c_str(), wideOrEmpty(path).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    why = lastError();
    return false;
}

// Failure is ignored.
void discard(const std::string& temporary) { DeleteFileW(wideOrEmpty(temporary).c_str()); }

}  // namespace sonivell::platform::settings_file
