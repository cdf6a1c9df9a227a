/*
 * Applies the optional skin file to the main window and derives the shortened application title.
 * Title lengths are counted in UTF-8 characters by the two local helpers, which treat any byte not
 * of the form 10xxxxxx as the start of a character.
 */
#include "desktop/SkinAndTitle.h"

namespace sonivell::Main {

using namespace platform;

namespace {

// Characters, not bytes: UTF-8 continuation bytes do not count.
std::size_t characterCount(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::string firstCharacters(const std::string& text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Stops at the lead byte of character count+1: with count 2, "abc" yields "ab"; a text of
        // count characters or fewer is returned whole.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) return text.substr(0, i);
    }
    return text;
}

}  // namespace

void ApplySkin(SkinnableWindow& window, SkinFramework& SkinFramework1, const FileSystem& files) {
    const std::string folder = files.programFolder();
    const std::string path = folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + kSkinFile;
    // A missing file, or a directory of that name, leaves the window and the component untouched.
    if (!files.modificationTime(path) || files.isDirectory(path)) return;

    window.setBackColor(kButtonFaceColor);
    for (std::size_t i = 0; i < window.controlCount(); ++i) {
        switch (window.controlKind(i)) {
            case ControlKind::OptionButton:
            case ControlKind::CheckBox:
            case ControlKind::Frame:
            case ControlKind::Label: window.setControlBackColor(i, kButtonFaceColor); break;
            case ControlKind::Other: break;
        }
    }

    SkinFramework1.LoadSkin(path, "");
    SkinFramework1.setApplyOptions(SkinFramework1.ApplyOptions() | 1);
    SkinFramework1.setAutoApplyNewWindows(true);
    SkinFramework1.setAutoApplyNewThreads(true);
    SkinFramework1.ApplyWindow(window.windowHandle());
}

std::string AppTitleFor(const std::string& productTitle) {
    std::string title = productTitle;
    bool cutOnce = false;
    // The first cut always happens when there is a space: "Sonivell Sound Recorder" becomes
    // "Sonivell Sound" even though it was already short enough.
    while (!cutOnce || characterCount(title) > kAppTitleLimit) {
        const auto space = title.rfind(' ');
        if (space == std::string::npos) break;
        title.erase(space);
        cutOnce = true;
    }
    if (characterCount(title) > kAppTitleLimit) title = firstCharacters(title, kAppTitleLimit);
    return title;
}

void SetAppTitle(AppTitle& title, const std::string& productTitle) { title.setText(AppTitleFor(productTitle)); }

}  // namespace sonivell::Main
