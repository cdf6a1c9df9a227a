/*
 * Checks the logon entry that mStartUp::AddStartUp and RemoveStartUp keep, first against a
 * simulated autostart service, then against real freedesktop autostart folders in a temporary
 * folder. The simulated service records every call and can refuse writes per scope. Adding prefers
 * the machine-wide entry and falls back to the user's; once the machine entry is written, a user
 * entry that would shadow it is disabled. Removing deletes entries in both scopes, and where the
 * machine entry cannot be deleted it is hidden for the user with a mask. The folder tests read the
 * written .desktop files back, pass them to desktop-file-validate when it is installed, and switch
 * to a normal user when run as root.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

#include <stdexcept>

#include "support/DesktopTestSupport.h"
#include "desktop/mStartUp.h"
#include "platform/linux/XdgAutostart.h"
#include "platform/linux/XdgDesktopEntry.h"
#include "platform/sim/SimAutostart.h"
#include "support/Shell.h"

using namespace sonivell;
using namespace sonivell::platform;
using sonivell::desktop_testing::folderListing;
using sonivell::desktop_testing::ProgramAt;
using sonivell::desktop_testing::readFile;
using sonivell::desktop_testing::TempFolder;
using sonivell::desktop_testing::writeFile;
using sonivell::platform::linux_::XdgAutostart;
namespace XdgDesktopEntry = sonivell::platform::linux_::XdgDesktopEntry;
using sonivell::platform::sim::SimAutostart;
using Scope = sonivell::platform::Autostart::Scope;
using sonivell::test::CommandResult;
using sonivell::test::haveProgram;
using sonivell::test::runCaptured;

namespace {

// --- The logon entry over the simulated service ------------------------------

struct SimStartUp : testing::Test {
    SimAutostart autostart;
    // The folder name holds a space. The simulated entry keeps it as it is, while the desktop
    // entry further down has to quote it.
    ProgramAt program{"/opt/Sonivell Tools/sonivell"};

    // Looks the entry up under the name sonivell; nullopt when that scope has none.
    std::optional<std::string> entry(Scope scope) const { return autostart.entry(scope, "sonivell"); }
};

TEST_F(SimStartUp, theMachineWideEntryNamesTheProgramItself) {
    EXPECT_TRUE(mStartUp::AddStartUp(autostart, program));
    EXPECT_EQ(entry(Scope::Machine), "/opt/Sonivell Tools/sonivell");
    EXPECT_EQ(entry(Scope::User), std::nullopt);
    // The machine's entry first; then a user's entry that would shadow it goes.
    EXPECT_EQ(autostart.calls(),
              (std::vector<SimAutostart::Call>{
                  {SimAutostart::Op::Enable, Scope::Machine, "sonivell", "/opt/Sonivell Tools/sonivell", true},
                  {SimAutostart::Op::Disable, Scope::User, "sonivell", "", true}}));
}

// The program path is built from a folder and a name, and a program at the root must still give
// /sonivell with a single slash.
TEST_F(SimStartUp, aProgramAtTheRootGetsOneSeparator) {
    ProgramAt atRoot{"/sonivell"};
    EXPECT_TRUE(mStartUp::AddStartUp(autostart, atRoot));
    EXPECT_EQ(entry(Scope::Machine), "/sonivell");
}

// A second add leaves the machine scope with one entry, not two.
TEST_F(SimStartUp, addingTwiceLeavesOneEntry) {
    EXPECT_TRUE(mStartUp::AddStartUp(autostart, program));
    EXPECT_TRUE(mStartUp::AddStartUp(autostart, program));
    EXPECT_EQ(autostart.entryCount(Scope::Machine), 1u);
}

// Removing with nothing to remove still returns true, and no entry is enabled along the way.
TEST_F(SimStartUp, removingWhenThereIsNoEntryChangesNothing) {
    EXPECT_TRUE(mStartUp::RemoveStartUp(autostart, program));
    for (const auto& call : autostart.calls()) EXPECT_NE(call.op, SimAutostart::Op::Enable);
    EXPECT_EQ(autostart.entryCount(Scope::Machine), 0u);
    EXPECT_EQ(autostart.entryCount(Scope::User), 0u);
}

// With the machine scope refused, the same path goes into the user's entry instead, and AddStartUp
// still reports success.
TEST_F(SimStartUp, withoutRightsOnTheMachineTheUsersEntryIsWritten) {
    autostart.denyWrite(Scope::Machine);
    EXPECT_TRUE(mStartUp::AddStartUp(autostart, program));
    EXPECT_EQ(entry(Scope::Machine), std::nullopt);
    EXPECT_EQ(entry(Scope::User), "/opt/Sonivell Tools/sonivell");
}

// A missing machine folder is left missing rather than created, and the user's entry takes the
// program.
TEST_F(SimStartUp, aMissingMachineFolderIsNotCreatedTheUsersEntryIsWritten) {
    autostart.setMachineFolderMissing(true);
    EXPECT_TRUE(mStartUp::AddStartUp(autostart, program));
    EXPECT_EQ(autostart.entryCount(Scope::Machine), 0u);
    EXPECT_EQ(entry(Scope::User), "/opt/Sonivell Tools/sonivell");
}

// AddStartUp reports success only when some scope took the entry. Here both refuse, both stay
// empty and it returns false.
TEST_F(SimStartUp, whenNoEntryCanBeWrittenNoSuccessIsReported) {
    autostart.denyWrite(Scope::Machine);
    autostart.failWrites(Scope::User);
    EXPECT_FALSE(mStartUp::AddStartUp(autostart, program));
    EXPECT_EQ(entry(Scope::Machine), std::nullopt);
    EXPECT_EQ(entry(Scope::User), std::nullopt);
}

// The first add goes to the user because the machine scope is denied. Once the rights return, the
// second add writes the machine entry and removes the user's older one at /home/me/old/sonivell.
TEST_F(SimStartUp, aMachineWideEntryReplacesAUsersEntryThatWouldShadowIt) {
    autostart.denyWrite(Scope::Machine);
    ProgramAt old{"/home/me/old/sonivell"};
    ASSERT_TRUE(mStartUp::AddStartUp(autostart, old));
    autostart.denyWrite(Scope::Machine, false);
    EXPECT_TRUE(mStartUp::AddStartUp(autostart, program));
    EXPECT_EQ(entry(Scope::Machine), "/opt/Sonivell Tools/sonivell");
    EXPECT_EQ(entry(Scope::User), std::nullopt);
}

// The machine entry added here names another path, /opt/x/sonivell, yet removal deletes it too, so
// entries are matched by name and not by the program path.
TEST_F(SimStartUp, removalRemovesBothEntries) {
    autostart.denyWrite(Scope::Machine);
    ASSERT_TRUE(mStartUp::AddStartUp(autostart, program));
    autostart.denyWrite(Scope::Machine, false);
    autostart.addEntry(Scope::Machine, "sonivell", "/opt/x/sonivell");
    EXPECT_TRUE(mStartUp::RemoveStartUp(autostart, program));
    EXPECT_EQ(entry(Scope::Machine), std::nullopt);
    EXPECT_EQ(entry(Scope::User), std::nullopt);
}

// First the machine entry is written, then the rights go, so removal cannot delete it and masks it
// in the user scope; the last call recorded is that Mask. Adding again writes the user's own entry
// and lifts the mask. The later steps remove that entry, put back a machine entry that cannot be
// deleted, and mask it again. They then restore the rights, so the final add writes the machine
// entry, clears the mask and leaves no user entry.
TEST_F(SimStartUp, aMachineEntryTheUserCannotRemoveIsHiddenForThemAndTickingAgainUnhidesIt) {
    ASSERT_TRUE(mStartUp::AddStartUp(autostart, program));
    autostart.denyWrite(Scope::Machine);  // written by the administrator
    autostart.clearCalls();
    EXPECT_TRUE(mStartUp::RemoveStartUp(autostart, program));
    EXPECT_EQ(entry(Scope::Machine), "/opt/Sonivell Tools/sonivell");
    EXPECT_TRUE(autostart.masked("sonivell"));
    EXPECT_EQ(autostart.calls().back(), (SimAutostart::Call{SimAutostart::Op::Mask, Scope::User, "sonivell", "", true}));

    // Ticked again: the user's own entry replaces the mask.
    EXPECT_TRUE(mStartUp::AddStartUp(autostart, program));
    EXPECT_FALSE(autostart.masked("sonivell"));
    EXPECT_EQ(entry(Scope::User), "/opt/Sonivell Tools/sonivell");
    // And with the rights back, the machine's entry; the user's goes.
    autostart.denyWrite(Scope::Machine, false);
    ASSERT_TRUE(mStartUp::RemoveStartUp(autostart, program));
    autostart.denyWrite(Scope::Machine);
    autostart.addEntry(Scope::Machine, "sonivell", "/opt/Sonivell Tools/sonivell");
    ASSERT_TRUE(mStartUp::RemoveStartUp(autostart, program));
    autostart.denyWrite(Scope::Machine, false);
    EXPECT_TRUE(mStartUp::AddStartUp(autostart, program));
    EXPECT_FALSE(autostart.masked("sonivell"));
    EXPECT_EQ(entry(Scope::User), std::nullopt);
}

// When the machine entry can be neither deleted nor masked, because the user scope refuses writes,
// RemoveStartUp returns false and the entry stays active.
TEST_F(SimStartUp, anEntryThatCannotBeRemovedNorHiddenIsNotReportedRemoved) {
    ASSERT_TRUE(mStartUp::AddStartUp(autostart, program));
    autostart.denyWrite(Scope::Machine);
    autostart.failWrites(Scope::User);
    EXPECT_FALSE(mStartUp::RemoveStartUp(autostart, program));
    EXPECT_EQ(entry(Scope::Machine), "/opt/Sonivell Tools/sonivell");
    EXPECT_FALSE(autostart.masked("sonivell"));
}

// An empty program path makes both calls fail before anything is sent to the service.
TEST_F(SimStartUp, aProgramThatCannotFindItselfTouchesNothing) {
    ProgramAt nowhere{""};
    EXPECT_FALSE(mStartUp::AddStartUp(autostart, nowhere));
    EXPECT_FALSE(mStartUp::RemoveStartUp(autostart, nowhere));
    EXPECT_TRUE(autostart.calls().empty());
}

// --- The logon entry as freedesktop autostart entries ------------------------

bool haveValidator() { return haveProgram("desktop-file-validate"); }

// desktop-file-validate's verdict: "" when it accepts the file.
std::string validate(const std::string& path) {
    // Runs through the shell with stderr joined to stdout, so the validator's complaints come back
    // as the verdict. A run that could not start, or a failure with no output, still gives a
    // non-empty verdict.
    const CommandResult result = runCaptured("desktop-file-validate '" + path + "' 2>&1");
    if (!result.started) return "could not run desktop-file-validate";
    if (result.status == 0) return "";
    return result.output.empty() ? "exit status " + std::to_string(result.status) : result.output;
}

// SetUp creates only the machine folder. The user's autostart folder and its config parent do not
// exist until something writes there, which lets tests check that a folder was never made.
struct AutostartFolders : testing::Test {
    TempFolder temp;
    std::string machine = temp / "xdg/autostart";
    std::string user = temp / "config/autostart";
    void SetUp() override { std::filesystem::create_directories(machine); }
    // Each call builds a fresh XdgAutostart over the two paths, so a test can change the folders
    // first and then take one.
    XdgAutostart autostart() const { return XdgAutostart(machine, user); }
};

TEST_F(AutostartFolders, theEntryForAFolderWithSpacesIsQuotedAndValid) {
    auto autostart = this->autostart();
    ProgramAt program{"/opt/Sonivell Tools/sonivell"};
    ASSERT_TRUE(mStartUp::AddStartUp(autostart, program));
    const std::string path = machine + "/sonivell.desktop";
    // Exec is quoted because the path holds a space, and Name is the entry name. No Hidden line is
    // written for a normal entry.
    EXPECT_EQ(readFile(path),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=sonivell\n"
              "Exec=\"/opt/Sonivell Tools/sonivell\"\n"
              "Terminal=false\n");
    EXPECT_EQ(folderListing(machine), (std::vector<std::string>{"sonivell.desktop"}));
    // With the machine entry written, the user folder is never made.
    EXPECT_FALSE(std::filesystem::exists(user));
    // The validator check comes last, so a missing tool skips only this check and not the
    // assertions above it.
    if (!haveValidator()) GTEST_SKIP() << "desktop-file-validate is not installed";
    EXPECT_EQ(validate(path), "");
}

TEST_F(AutostartFolders, removingWhenThereIsNoEntryChangesNothing) {
    writeFile(machine + "/other.desktop", "[Desktop Entry]\n");
    auto autostart = this->autostart();
    ProgramAt program{"/opt/sonivell/sonivell"};
    EXPECT_TRUE(mStartUp::RemoveStartUp(autostart, program));
    EXPECT_EQ(folderListing(machine), (std::vector<std::string>{"other.desktop"}));
    EXPECT_FALSE(std::filesystem::exists(user));
}

TEST_F(AutostartFolders, withoutTheSystemFolderTheUsersEntryIsWrittenAndRemovalRemovesBoth) {
    std::filesystem::remove(machine);
    auto autostart = this->autostart();
    ProgramAt program{"/opt/sonivell/sonivell"};
    ASSERT_TRUE(mStartUp::AddStartUp(autostart, program));
    EXPECT_FALSE(std::filesystem::exists(machine));  // never created
    EXPECT_EQ(folderListing(user), (std::vector<std::string>{"sonivell.desktop"}));
    if (haveValidator()) {
        EXPECT_EQ(validate(user + "/sonivell.desktop"), "");
    }

    std::filesystem::create_directories(machine);
    // A machine entry written by hand with a different Exec; removal still deletes it by its file
    // name.
    writeFile(machine + "/sonivell.desktop", "[Desktop Entry]\nType=Application\nName=s\nExec=/x\n");
    EXPECT_TRUE(mStartUp::RemoveStartUp(autostart, program));
    EXPECT_TRUE(folderListing(machine).empty());
    EXPECT_TRUE(folderListing(user).empty());
}

TEST_F(AutostartFolders, aSystemFolderThatCannotBeWrittenFallsBackToTheUser) {
    // Folder rights do not stop root; a file where the folder should be does.
    const bool root = ::geteuid() == 0;
    if (root) {
        std::filesystem::remove(machine);
        writeFile(machine, "not a folder");
    } else {
        ::chmod(machine.c_str(), 0555);
    }
    auto autostart = this->autostart();
    ProgramAt program{"/opt/sonivell/sonivell"};
    EXPECT_TRUE(mStartUp::AddStartUp(autostart, program));
    // As root, the file standing in the folder's place is left untouched; otherwise the read-only
    // folder stays empty.
    if (root) {
        EXPECT_EQ(readFile(machine), "not a folder");
    } else {
        EXPECT_TRUE(folderListing(machine).empty());
    }
    EXPECT_EQ(folderListing(user), (std::vector<std::string>{"sonivell.desktop"}));
}

// The autostart rules: the user's folder comes first, an entry there hides the
// machine's of the same name, and a Hidden=true entry counts as deleted. The
// programs these folders start, by entry name.
std::vector<std::string> activeEntries(const std::string& userFolder, const std::string& machineFolder) {
    std::vector<std::string> active;
    std::set<std::string> seen;
    // The user folder is read first. For example, take a hidden sonivell.desktop in the user
    // folder, and sonivell.desktop plus other.desktop in the machine folder. The user's file
    // claims the name in seen and is skipped as hidden, and the machine's copy is then skipped as
    // already seen, leaving only other.desktop.
    for (const std::string& folder : {userFolder, machineFolder}) {
        for (const std::string& file : folderListing(folder)) {
            if (!seen.insert(file).second) continue;
            const std::string text = readFile(folder + "/" + file);
            // The match needs a newline on both sides of Hidden=true.
            if (text.find("\nHidden=true\n") == std::string::npos) active.push_back(file);
        }
    }
    return active;
}

// Runs the step as a normal user: as root, in a child process that has become
// "nobody" (root may delete any entry); otherwise here. True when it returned true.
bool asNormalUser(const std::function<bool()>& step) {
    if (::geteuid() != 0) return step();
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is changed before the user, since setgid is refused once the process is no
        // longer root. Exit status 2 marks a failed switch.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ::_exit(step() ? 0 : 1);
    }
    // Only a normal exit with status 0 counts as true. The child's changes reach this process
    // through the files it wrote, not through memory.
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The machine folder is made read-only, so a normal user cannot delete the administrator's entry.
// Root is not stopped by folder rights, so as root the steps run as uid 65534 through
// asNormalUser.
TEST_F(AutostartFolders, aMachineEntryTheUserCannotDeleteIsHiddenByTheirOwnAndTickingAgainRemovesThat) {
    ProgramAt program{"/opt/sonivell/sonivell"};
    // The administrator's entries, in a folder the user cannot write.
    writeFile(machine + "/sonivell.desktop", XdgDesktopEntry::autostartEntry("sonivell", "/opt/sonivell/sonivell"));
    writeFile(machine + "/other.desktop", XdgDesktopEntry::autostartEntry("other", "/usr/bin/other"));
    ::chmod(machine.c_str(), 0555);
    if (::geteuid() == 0) {
        // The user's own configuration folder; the rest readable to them.
        std::filesystem::create_directories(temp / "config");
        // As root, the config folder goes to uid 65534 so the switched child can create its
        // autostart folder there. The temporary folder is opened so the child can reach it.
        ASSERT_EQ(::chown((temp / "config").c_str(), 65534, 65534), 0);
        ::chmod(temp.path().c_str(), 0755);
    }
    XdgAutostart autostart(machine, user);
    EXPECT_TRUE(asNormalUser([&] { return mStartUp::RemoveStartUp(autostart, program); }));
    EXPECT_TRUE(std::filesystem::exists(machine + "/sonivell.desktop"));
    // The mask is a user entry of the same name with Hidden=true and no Exec line.
    EXPECT_EQ(readFile(user + "/sonivell.desktop"), "[Desktop Entry]\nType=Application\nName=sonivell\nHidden=true\n");
    EXPECT_EQ(activeEntries(user, machine), (std::vector<std::string>{"other.desktop"}));
    EXPECT_FALSE(autostart.isEnabled(Scope::User, "sonivell"));
    if (haveValidator()) {
        EXPECT_EQ(validate(user + "/sonivell.desktop"), "");
    }

    // Ticked again: the user's own entry replaces the mask.
    EXPECT_TRUE(asNormalUser([&] { return mStartUp::AddStartUp(autostart, program); }));
    EXPECT_TRUE(autostart.isEnabled(Scope::User, "sonivell"));
    EXPECT_EQ(autostart.programPath(Scope::User, "sonivell"), "/opt/sonivell/sonivell");
    // The user's own entry now comes first and is active, and it also shadows the machine's copy
    // of the same name.
    EXPECT_EQ(activeEntries(user, machine), (std::vector<std::string>{"sonivell.desktop", "other.desktop"}));
    ::chmod(machine.c_str(), 0755);
}

TEST_F(AutostartFolders, whenNeitherFolderCanTakeAnEntryNothingIsReportedDone) {
    // Files where the folders should be: even root cannot write into them.
    std::filesystem::remove(machine);
    writeFile(machine, "not a folder");
    std::filesystem::create_directories(temp / "config");
    // A plain file at config/autostart means the user folder cannot be created either.
    writeFile(temp / "config/autostart", "not a folder either");
    auto autostart = this->autostart();
    ProgramAt program{"/opt/sonivell/sonivell"};
    EXPECT_FALSE(mStartUp::AddStartUp(autostart, program));
    EXPECT_TRUE(mStartUp::RemoveStartUp(autostart, program));  // and no entry exists
    EXPECT_EQ(readFile(machine), "not a folder");
}

}  // namespace
