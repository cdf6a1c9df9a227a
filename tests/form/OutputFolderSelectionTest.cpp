/*
 * Checks OutputFolderSelection's browse button, folder box and folder helpers against simulated
 * settings, folder dialog, user folders, file system and message boxes. The fixture's folder box
 * reads the `text` member and writes through type(), which, like the main window's text box, runs
 * Text1_Change only when the text really changes, so `settings.writes` records both the button's
 * own saves and those made by the change handler. The cases cover what a chosen folder saves and
 * shows, cancelling, failures with their reported statement numbers, the desktop folder lookup and
 * PathExists.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "form/OutputFolderSelection.h"
#include "platform/sim/SimFileSystem.h"
#include "platform/sim/SimFolderDialog.h"
#include "platform/sim/SimMessageBoxes.h"
#include "platform/sim/SimUserFolders.h"
#include "support/DesktopTestSupport.h"

using namespace sonivell;
using namespace sonivell::platform;
using sonivell::desktop_testing::MemorySettings;
using sonivell::desktop_testing::TempFolder;
using sonivell::desktop_testing::writeFile;
using sonivell::platform::sim::SimFileSystem;
using sonivell::platform::sim::SimFolderDialog;
using sonivell::platform::sim::SimMessageBoxes;
using sonivell::platform::sim::SimUserFolders;

namespace {

// The folder selection with a folder box that behaves like the main
// window's: setting a different text runs Text1_Change.
struct FolderFixture : testing::Test {
    MemorySettings settings;
    SimFolderDialog dialog;
    SimUserFolders special;
    TempFolder temp;
    SimFileSystem files{temp.path()};
    SimMessageBoxes boxes;
    std::string text;
    // Declared after every service it is built from, so all of them are constructed before the
    // constructor body creates the selection.
    std::unique_ptr<OutputFolderSelection> selection;

    FolderFixture() {
        OutputFolderSelection::FolderBox box{[this] { return text; },
                                             [this](const std::string& value) { type(value); }};
        // The 0x1234 passed last is the owner handle that the dialog test expects on every opened
        // dialog.
        selection = std::make_unique<OutputFolderSelection>(
            OutputFolderSelection::Services{settings, dialog, special, files, boxes}, std::move(box), 0x1234);
    }
    void type(const std::string& value) {
        // No change event for the same text. The "already shown" test depends on this: choosing
        // "/data" while "/data/" is shown writes only "LastFolderDot".
        if (value == text) return;
        text = value;
        selection->Text1_Change();
    }
};

TEST_F(FolderFixture, aChosenFolderIsSavedWithoutAndShownWithTheTrailingSeparator) {
    const std::string cases[] = {
        "/home/me/Recordings",
        "/home/me/My Recordings",
        "/home/me/Aufnahmen für Ärzte/録音",
        "/" + std::string(300, 'r'),
    };
    for (const std::string& chosen : cases) {
        SCOPED_TRACE(chosen);
        // Cleared on each pass so the comparison below sees only this click's writes, in order:
        // "LastFolderDot" without the separator, then "Text1" with it.
        settings.writes.clear();
        dialog.answer(chosen);
        selection->PushButton9_Click();
        EXPECT_EQ(settings.get("LastFolderDot"), chosen);
        EXPECT_EQ(text, chosen + "/");
        EXPECT_EQ(settings.get("Text1"), chosen + "/");
        EXPECT_EQ(settings.writes, (std::vector<std::pair<std::string, std::string>>{
                                       {"LastFolderDot", chosen}, {"Text1", chosen + "/"}}));
    }
    // None of the four paths, including the non-ASCII and 301-character ones, raised a message
    // box.
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(FolderFixture, theRootKeepsOneSeparator) {
    // The root already ends in a separator, so the shown and saved text stay "/" rather than "//".
    dialog.answer("/");
    selection->PushButton9_Click();
    EXPECT_EQ(settings.get("LastFolderDot"), "/");
    EXPECT_EQ(text, "/");
    EXPECT_EQ(settings.get("Text1"), "/");
}

TEST_F(FolderFixture, theDialogOpensOverTheWindowWithItsTitleAtLastFolder) {
    selection->PushButton9_Click();
    // The initial folder is read from "LastFolder", which the first click left unset, so the first
    // dialog opens at "" and the second at "/srv/audio".
    settings.set("LastFolder", "/srv/audio");
    selection->PushButton9_Click();
    ASSERT_EQ(dialog.opened().size(), 2u);
    EXPECT_EQ(dialog.opened()[0].owner, 0x1234u);
    EXPECT_EQ(dialog.opened()[0].title, "Please select folder:");
    EXPECT_EQ(dialog.opened()[0].initialFolder, "");
    EXPECT_EQ(dialog.opened()[1].initialFolder, "/srv/audio");
}

TEST_F(FolderFixture, cancellingChangesNothing) {
    type("/home/me/Out/");
    settings.writes.clear();
    // No answer is queued, so the dialog returns as if cancelled; the text and settings stay as
    // they were.
    selection->PushButton9_Click();  // nothing queued: the user cancels
    EXPECT_EQ(text, "/home/me/Out/");
    EXPECT_TRUE(settings.writes.empty());
    EXPECT_FALSE(settings.has("LastFolderDot"));
}

TEST_F(FolderFixture, choosingTheFolderAlreadyShownWritesOnlyLastFolderDot) {
    type("/data/");
    settings.writes.clear();
    dialog.answer("/data");
    selection->PushButton9_Click();
    EXPECT_EQ(settings.writes, (std::vector<std::pair<std::string, std::string>>{{"LastFolderDot", "/data"}}));
}

TEST_F(FolderFixture, typingWritesTheWholeTextOncePerChange) {
    std::string typed;
    // "/srv/Out" has eight characters, so there are eight changes and eight "Text1" writes, each
    // holding the whole text so far, from "/" to "/srv/Out".
    for (const char c : std::string("/srv/Out")) {
        typed += c;
        type(typed);
    }
    ASSERT_EQ(settings.writes.size(), 8u);
    EXPECT_EQ(settings.writes.front(), (std::pair<std::string, std::string>{"Text1", "/"}));
    EXPECT_EQ(settings.writes.back(), (std::pair<std::string, std::string>{"Text1", "/srv/Out"}));
}

TEST_F(FolderFixture, failuresInTheBrowseButtonAreReportedWithTheirStatementNumber) {
    // The dialog fails: reported at 100; nothing was chosen, so nothing else happens.
    dialog.fail("Out of memory");
    // The failure comes from the dialog, before any folder is known, so the box text stays "" and
    // only one message is shown.
    selection->PushButton9_Click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "Application Error");
    EXPECT_NE(boxes.shown()[0].text.find("Out of memory\r\nin Sonivell2021/08/31.Form1.PushButton9_Click at line 100"),
              std::string::npos);
    EXPECT_EQ(text, "");
    dialog.fail("");

    // Saving fails: "LastFolderDot" is reported at 104, the folder box
    // still takes the folder, and its own save failure stays inside it.
    std::vector<std::string> unreported;
    // Collects failures that are handled without a message box: the folder box's own "Text1" save
    // fails inside Text1_Change and ends up here as the single entry.
    selection->setUnreportedFailureHandler([&](const std::exception& e) { unreported.emplace_back(e.what()); });
    // From now on every settings write fails, so the "LastFolderDot" save at 104 is reported in a
    // box while the folder text is still set.
    settings.failWrites(true);
    dialog.answer("/srv/audio");
    selection->PushButton9_Click();
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_NE(boxes.shown()[1].text.find("PushButton9_Click at line 104"), std::string::npos);
    EXPECT_EQ(text, "/srv/audio/");
    EXPECT_EQ(unreported.size(), 1u);
}

TEST_F(FolderFixture, theDesktopFolderIsTheDefaultWithATrailingSeparator) {
    special.setPath(CSIDL_DESKTOP, "/home/me/Schreibtisch mit Ü");
    EXPECT_EQ(selection->GetDesktopFolder(), "/home/me/Schreibtisch mit Ü/");
    // The raw result is a fixed 512-character buffer: the path, a NUL, then spaces up to 512.
    // GetDesktopFolder keeps only the part before the NUL and adds the separator.
    const std::string raw = selection->GetSpecialFolderPath(CSIDL_DESKTOP);
    EXPECT_EQ(raw.size(), 512u);
    EXPECT_EQ(raw, std::string("/home/me/Schreibtisch mit Ü") + '\0' +
                       std::string(512 - std::string("/home/me/Schreibtisch mit Ü").size() - 1, ' '));

    // A path longer than the buffer keeps all of it.
    const std::string deep = "/" + std::string(600, 'd');
    // A 601-character path is longer than the 512 buffer, yet the desktop folder returns all of
    // it.
    special.setPath(CSIDL_DESKTOP, deep);
    EXPECT_EQ(selection->GetDesktopFolder(), deep + "/");

    special.setPath(CSIDL_DESKTOP, "/");
    EXPECT_EQ(selection->GetDesktopFolder(), "/");

    // Nothing resolves: no text, and no failure.
    special.remove(CSIDL_DESKTOP);
    // With the folder removed, both the raw and the trimmed lookups give "" and throw nothing.
    EXPECT_EQ(selection->GetSpecialFolderPath(CSIDL_DESKTOP), "");
    EXPECT_EQ(selection->GetDesktopFolder(), "");
}

TEST_F(FolderFixture, pathExistsForFilesAndFoldersOnly) {
    writeFile(temp / "HAND-M.CUR", "cursor");
    std::filesystem::create_directories(temp / "Aufnahmen für später");
    // Queries about this path are made to fail, so PathExists answers false for it even though the
    // file is written.
    files.failPath(temp / "unreadable");
    writeFile(temp / "unreadable", "x");
    struct Case {
        std::string path;
        bool exists;
    };
    const Case cases[] = {
        {temp / "HAND-M.CUR", true},
        {temp.path(), true},
        {temp / "Aufnahmen für später", true},
        {temp / "missing", false},
        {"", false},
        {temp / std::string(300, 'p'), false},
        {temp / "unreadable", false},
    };
    // Files and folders both count; the empty path, a missing name and a 300-character name that
    // was never created do not.
    for (const Case& c : cases) EXPECT_EQ(selection->PathExists(c.path), c.exists) << c.path;
}

}  // namespace
