#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "common/SettingsStore.h"
#include "platform/FileSystem.h"
#include "platform/FolderDialog.h"
#include "platform/MessageBoxes.h"
#include "platform/UserFolders.h"

namespace sonivell {

// The output folder of the main window: the folder box Text1, saved on every
// change, the browse button PushButton9, and the path questions start-up asks.
class OutputFolderSelection {
public:
    static constexpr std::string_view kBrowseLocation = "in Sonivell2021/08/31.Form1.PushButton9_Click ";
    static constexpr std::string_view kBrowseTitle = "Please select folder:";

    struct Services {
        SettingsStore& settings;
        platform::FolderDialog& dialog;
        platform::UserFolders& specialFolders;
        const platform::FileSystem& fileSystem;
        platform::MessageBoxes& boxes;
    };

    // The folder box. setText must run Text1_Change when the text changes
    // (a text box's SetText does).
    struct FolderBox {
        std::function<std::string()> text;
        std::function<void(const std::string&)> setText;
    };

    // mainWindow: the owner of the folder dialog (its native window id).
    OutputFolderSelection(Services services, FolderBox folderBox, platform::Hwnd mainWindow = 0);

    void setMainWindow(platform::Hwnd mainWindow) { mainWindow_ = mainWindow; }
    // Called when a failure in Text1_Change could not be reported anywhere
    // else (the setting could not be saved); by default it is dropped.
    void setUnreportedFailureHandler(std::function<void(const std::exception&)> handler) {
        unreportedFailure_ = std::move(handler);
    }

    // Saves the folder box's text as "Text1".
    void Text1_Change();
    // The browse button: a chosen folder is saved as "LastFolderDot" and put
    // into the folder box with a trailing '/'. Failures are reported with
    // the statement number and the handler goes on.
    void PushButton9_Click();

    // The modal folder dialog; the chosen folder, or "" when cancelled.
    std::string BrowseForFolder(platform::Hwnd owner, const std::string& title, const std::string& initialFolder);
    // The path of a special folder, a NUL and spaces to at least 512
    // characters; "" when it cannot be resolved.
    [[nodiscard]] std::string GetSpecialFolderPath(int folderId) const;
    // The user's desktop folder with a trailing '/'; "" when there is none
    // (no home folder either).
    [[nodiscard]] std::string GetDesktopFolder() const;
    // True when a file or folder of that path exists. Never throws.
    [[nodiscard]] bool PathExists(const std::string& path) const noexcept;

private:
    Services services_;
    FolderBox folderBox_;  // Text1
    platform::Hwnd mainWindow_;
    std::function<void(const std::exception&)> unreportedFailure_;
};

}  // namespace sonivell
