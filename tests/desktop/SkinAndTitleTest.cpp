/*
 * Checks two start-up helpers of Main against simulated parts: SetAppTitle, which shortens a
 * product name into a window title, and ApplySkin, which colours a window's controls and drives a
 * skin framework when a skin file is present. Each title case runs through a fresh AppTitle. The
 * skin tests share a fixture whose program folder is a fresh temporary folder, so the skin file
 * exists only after installSkin. The simulated framework and window record each call, and the
 * tests compare those records and the colours left behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "support/DesktopTestSupport.h"
#include "desktop/SkinAndTitle.h"
#include "platform/sim/SimFileSystem.h"
#include "platform/sim/SimSkinFramework.h"
#include "platform/sim/SimSkinnableWindow.h"

using namespace sonivell;
using namespace sonivell::platform;
using sonivell::desktop_testing::TempFolder;
using sonivell::desktop_testing::writeFile;
using sonivell::platform::sim::SimFileSystem;
using sonivell::platform::sim::SimSkinFramework;
using sonivell::platform::sim::SimSkinnableWindow;

namespace {

// The cuts go by whole words. The first example is 51 characters; one cut at its last space leaves
// 44, which is still over 40, so a second cut leaves the 38 characters ending in And. A name with
// no space left to cut is kept as it is, up to 40 characters.
TEST(SetAppTitle, cutsAtTheLastSpaceAtLeastOnceUntilFortyCharactersRemain) {
    struct Case {
        std::string product;
        std::string title;
    };
    // Forty two-byte characters: 80 bytes but 40 characters, so a limit counted in bytes would cut
    // this title.
    const std::string fortyNonAscii = [] {
        std::string s;
        for (int i = 0; i < 40; ++i) s += "é";
        return s;
    }();
    const Case cases[] = {
        {"Quiet Room Capture Tool For Voices And Other Sounds", "Quiet Room Capture Tool For Voices And"},
        {"Small Title Here", "Small Title"},
        {"Sonivell Sound Activated Recorder Deluxe", "Sonivell Sound Activated Recorder"},
        // At the limit and one under it, the last word still goes.
        {std::string(19, 'a') + " " + std::string(20, 'b'), std::string(19, 'a')},
        {std::string(19, 'a') + " " + std::string(19, 'b'), std::string(19, 'a')},
        // Forty characters left after the first cut are kept; forty-one are cut again.
        {std::string(19, 'a') + " " + std::string(20, 'b') + " c", std::string(19, 'a') + " " + std::string(20, 'b')},
        {std::string(19, 'a') + " " + std::string(21, 'b') + " c", std::string(19, 'a')},
        // What is left after the cuts is still too long: its first 40 characters.
        {std::string(41, 'a') + " b", std::string(40, 'a')},
        {"Title ", "Title"},
        {"A " + std::string(45, 'b'), "A"},
        {fortyNonAscii + " x", fortyNonAscii},  // characters, not bytes
        // Nothing to cut: the title as it is, at most 40 characters.
        {"Sonivell", "Sonivell"},
        {std::string(50, 'z'), std::string(40, 'z')},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        AppTitle title;
        Main::SetAppTitle(title, c.product);
        EXPECT_EQ(title.text(), c.title);
    }
}

struct ApplySkinTest : testing::Test {
    TempFolder program;
    SimFileSystem files{program.path()};
    // Window handle 0x4242, which the framework records as 16962 in ApplyWindow. The two controls
    // of kind Other are the ones expected to keep no back colour.
    SimSkinnableWindow window{0x4242, {ControlKind::OptionButton, ControlKind::Other, ControlKind::CheckBox,
                                       ControlKind::Frame, ControlKind::Label, ControlKind::Other}};
    SimSkinFramework skin;
    std::string skinFile = program / "x/o.cjs";

    void installSkin() {
        std::filesystem::create_directories(program / "x");
        writeFile(skinFile, "QWidget { background: #223; }");
    }
};

// Neither a missing file nor a folder at the skin file's path counts as a skin. Either way no
// colour is set and no call reaches the framework.
TEST_F(ApplySkinTest, withoutTheSkinFileNothingChangesAndTheComponentIsNeverCalled) {
    Main::ApplySkin(window, skin, files);
    EXPECT_FALSE(window.backColor());
    for (const auto& control : window.controls()) EXPECT_FALSE(control.backColor);
    EXPECT_TRUE(skin.calls().empty());

    // A folder of that name is not a skin file either.
    std::filesystem::create_directories(skinFile);
    Main::ApplySkin(window, skin, files);
    EXPECT_TRUE(skin.calls().empty());
}

TEST_F(ApplySkinTest, withTheSkinFileTheWindowAndItsLabelsTakeTheButtonFaceAndTheSkinIsApplied) {
    installSkin();
    // The options start at 6, and the recorded setApplyOptions(7) shows ApplySkin writing back a
    // value derived from them rather than a fixed one.
    skin.setInitialOptions(6);
    Main::ApplySkin(window, skin, files);
    EXPECT_EQ(window.backColor(), 0x8000000Fu);
    const std::vector<std::optional<OleColor>> expected = {0x8000000Fu, std::nullopt, 0x8000000Fu,
                                                          0x8000000Fu, 0x8000000Fu, std::nullopt};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(window.controls()[i].backColor, expected[i]) << i;
    // Every control except the two of kind Other gets the same colour as the window. The framework
    // calls then come in one order: load, apply options, set the options and auto-apply flags,
    // then apply to the window by handle.
    EXPECT_EQ(skin.calls(), (std::vector<std::string>{"LoadSkin(" + skinFile + ",)", "ApplyOptions",
                                                      "setApplyOptions(7)", "setAutoApplyNewWindows(true)",
                                                      "setAutoApplyNewThreads(true)", "ApplyWindow(16962)"}));
}

// A failing LoadSkin throws to the caller, and it is the only call recorded, so nothing after it
// runs.
TEST_F(ApplySkinTest, aFailingStepLeavesTheLaterStepsUndoneAndReachesTheCaller) {
    installSkin();
    skin.failAt("LoadSkin");
    EXPECT_THROW(Main::ApplySkin(window, skin, files), std::runtime_error);
    EXPECT_EQ(skin.calls().size(), 1u);

    SimSkinFramework untouched;
    // Colour failures throw before any call reaches the untouched framework, so the window's
    // colours are set before the framework is used.
    window.failColours(true);
    EXPECT_THROW(Main::ApplySkin(window, untouched, files), std::runtime_error);
    EXPECT_TRUE(untouched.calls().empty());
}

}  // namespace
