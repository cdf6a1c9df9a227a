#include "form/OutputFolderSelection.h"

#include "common/ErrorReport.h"

namespace sonivell {

namespace {

constexpr std::string_view kApp = "Tarnwheel";
constexpr std::string_view kSection = "Sonivell";
constexpr std::size_t kSpecialFolderBuffer = 512;

}  // namespace

OutputFolderSelection::OutputFolderSelection(Services services, FolderBox folderBox, platform::Hwnd mainWindow)
    : services_(services), folderBox_(std::move(folderBox)), mainWindow_(mainWindow) {}

void OutputFolderSelection::Text1_Change() {
    // This handler has no report of its own and runs inside the control's
    // event: a failure must not travel on into the face (and its toolkit).
    try {
        services_.settings.write(kApp, kSection, "Text1", folderBox_.text());
    } catch (const std::exception& e) {
        if (unreportedFailure_) unreportedFailure_(e);
    }
}

void OutputFolderSelection::PushButton9_Click() {
    ErrorReport report(services_.boxes, std::string(kBrowseLocation));
    std::string chosen;
    report.step(100, [&] {
        const std::string initialFolder = services_.settings.read(kApp, kSection, "LastFolder", "");
        chosen = BrowseForFolder(mainWindow_, std::string(kBrowseTitle), initialFolder);
    });
    if (chosen.empty()) return;  // 102: cancelled, nothing changes
    report.step(104, [&] { services_.settings.write(kApp, kSection, "LastFolderDot", chosen); });
    if (report.test(104, [&] { return chosen.back() != '/'; })) {
        report.step(106, [&] { folderBox_.setText(chosen + "/"); });
    } else {
        report.step(108, [&] { folderBox_.setText(chosen); });  // the root: one separator
    }
}

std::string OutputFolderSelection::BrowseForFolder(platform::Hwnd owner, const std::string& title,
                                                   const std::string& initialFolder) {
    return services_.dialog.browseForFolder(owner, title, initialFolder);
}

std::string OutputFolderSelection::GetSpecialFolderPath(int folderId) const {
    const std::optional<std::string> path = services_.specialFolders.specialFolderPath(folderId);
    if (!path) return {};
    // The shell's buffer form; a longer path than the buffer keeps all of it.
    std::string raw = *path;
    raw += '\0';
    if (raw.size() < kSpecialFolderBuffer) raw.append(kSpecialFolderBuffer - raw.size(), ' ');
    return raw;
}

std::string OutputFolderSelection::GetDesktopFolder() const {
    const std::string raw = GetSpecialFolderPath(platform::CSIDL_DESKTOP);
    const auto nul = raw.rfind('\0');
    if (nul == std::string::npos) return {};  // no desktop and no home: the box stays empty
    std::string folder = raw.substr(0, nul);
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

bool OutputFolderSelection::PathExists(const std::string& path) const noexcept {
    try {
        return services_.fileSystem.modificationTime(path).has_value();
    } catch (...) {
        return false;
    }
}

}  // namespace sonivell
