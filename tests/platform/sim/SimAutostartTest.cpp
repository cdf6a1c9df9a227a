/*
 * Checks SimAutostart, which keeps autostart entries in memory per scope with the outcomes the
 * folder-based tests expect, and offers hooks that make writes fail or the machine folder go
 * missing.
 */
#include <gtest/gtest.h>

#include "platform/sim/SimAutostart.h"

using sonivell::platform::sim::SimAutostart;
using Scope = sonivell::platform::Autostart::Scope;

namespace {

// The simulated entries follow the folders' rules.
TEST(SimAutostartTest, entriesLiveInTheirScopeAndRemovingNothingSucceeds) {
    SimAutostart autostart;
    // Removing an entry that does not exist succeeds.
    EXPECT_TRUE(autostart.disable(Scope::User, "sonivell"));
    ASSERT_TRUE(autostart.enable(Scope::User, "sonivell", "/opt/s/sonivell"));
    EXPECT_TRUE(autostart.isEnabled(Scope::User, "sonivell"));
    EXPECT_FALSE(autostart.isEnabled(Scope::Machine, "sonivell"));
    EXPECT_FALSE(autostart.isEnabled(Scope::User, "Sonivell"));  // names are exact, as file names
    // Enabling an existing name replaces its program path, and the scope still holds one entry.
    ASSERT_TRUE(autostart.enable(Scope::User, "sonivell", "/opt/t/sonivell"));
    EXPECT_EQ(autostart.entry(Scope::User, "sonivell"), "/opt/t/sonivell");
    EXPECT_EQ(autostart.entryCount(Scope::User), 1u);
    EXPECT_TRUE(autostart.disable(Scope::User, "sonivell"));
    EXPECT_FALSE(autostart.isEnabled(Scope::User, "sonivell"));
    for (const char* bad : {"", ".hidden", "a/b"}) EXPECT_FALSE(autostart.enable(Scope::User, bad, "/x")) << bad;
    EXPECT_FALSE(autostart.enable(Scope::User, "sonivell", ""));
}

TEST(SimAutostartTest, injectedFailuresChangeNothing) {
    SimAutostart autostart;
    // addEntry seeds the machine entry directly, so the later refusals can be checked against it.
    autostart.addEntry(Scope::Machine, "sonivell", "/opt/s/sonivell");
    // With writes denied in the machine scope, enable and disable of the existing entry fail and
    // leave it; disable of an absent name still succeeds.
    autostart.denyWrite(Scope::Machine);
    EXPECT_FALSE(autostart.enable(Scope::Machine, "sonivell", "/opt/t/sonivell"));
    EXPECT_FALSE(autostart.disable(Scope::Machine, "sonivell"));
    EXPECT_TRUE(autostart.disable(Scope::Machine, "other"));  // nothing of that name to keep
    EXPECT_EQ(autostart.entry(Scope::Machine, "sonivell"), "/opt/s/sonivell");

    // failWrites makes user-scope enables fail until it is switched off with false.
    autostart.failWrites(Scope::User);
    EXPECT_FALSE(autostart.enable(Scope::User, "sonivell", "/opt/t/sonivell"));
    autostart.failWrites(Scope::User, false);
    EXPECT_TRUE(autostart.enable(Scope::User, "sonivell", "/opt/t/sonivell"));

    autostart.denyWrite(Scope::Machine, false);
    // With the machine folder reported missing, a new entry cannot be added there.
    autostart.setMachineFolderMissing(true);
    EXPECT_FALSE(autostart.enable(Scope::Machine, "new", "/opt/t/new"));
    EXPECT_FALSE(autostart.isEnabled(Scope::Machine, "new"));
}

}  // namespace
