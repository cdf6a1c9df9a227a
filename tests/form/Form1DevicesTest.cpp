// Devices, lines and volume: the lists, the restored choice and the slider.
#include "Form1SimFixture.h"

#include "capture/WaveInRecorder.h"
#include "monitor/MonitoringController.h"

using namespace sonivell;
using namespace sonivell::testing;
using platform::UInt;

namespace {

using Form1DevicesTest = Form1SimFixture;

TEST_F(Form1DevicesTest, theSavedDeviceAndLineAreRestoredReadingBothBeforeApplyingEither) {
    const auto cards = twoCards();
    selectLine(0, cards[0], 3);  // the engine's line of "Sim Card": "Stereo Mix"
    rig.settings.set("Device", "Sim Card");
    rig.settings.set("Line", "Line In");
    SimForm1& f = load();
    EXPECT_EQ(f.cboDev.Text(), "Sim Card");
    ASSERT_EQ(f.cboRecLine.ListCount(), 4);
    EXPECT_EQ(f.cboRecLine.Text(), "Line In");
    EXPECT_EQ(form->controller().clsRecorder()->SelectedDevice(), 0);
    EXPECT_EQ(form->controller().clsRecorder()->SelectedMixerLine(), 1);
    // The volume is the line's own, read back from the mixer.
    EXPECT_EQ(f.sldVol.Value(), 2000);
    EXPECT_EQ(f.lblVolPer.caption(), "3%");
    // The device's restore stored the engine's line first; the value read
    // before it is the one restored.
    const Writes expected = {{"Text1", (home / "Desktop").string() + "/"},
                             {"Line", "Stereo Mix"},
                             {"Device", "Sim Card"},
                             {"Line", "Line In"}};
    EXPECT_EQ(rig.settings.writes(), expected);
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1DevicesTest, aSavedDeviceThatIsGoneLeavesTheLineListEmptyAndTheStoredNamesAlone) {
    twoCards();
    rig.settings.set("Device", "Headset that was unplugged");
    rig.settings.set("Line", "Mic");
    SimForm1& f = load();
    EXPECT_EQ(f.cboDev.ListIndex(), -1);
    EXPECT_EQ(f.cboRecLine.ListCount(), 0);
    EXPECT_EQ(f.lblVolPer.caption(), "0%");
    EXPECT_EQ(rig.settings.get("Device"), "Headset that was unplugged");
    EXPECT_EQ(rig.settings.get("Line"), "Mic");
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1DevicesTest, aSavedLineTheDeviceLacksIsReplacedByTheEnginesLine) {
    const auto cards = twoCards();
    selectLine(1, cards[1], 0);
    rig.settings.set("Device", "USB Microphone");
    rig.settings.set("Line", "Line In");  // a line of the other card
    SimForm1& f = load();
    EXPECT_EQ(f.cboRecLine.Text(), "Mic");
    EXPECT_EQ(rig.settings.get("Line"), "Mic");
    EXPECT_EQ(rig.settings.get("Device"), "USB Microphone");
}

TEST_F(Form1DevicesTest, aDeviceThatCannotBeSelectedIsToldAndNothingIsStored) {
    twoCards();
    mixer.removeDevice(1);  // listed, but its mixer cannot be opened
    rig.settings.set("Device", "USB Microphone");
    rig.settings.set("Line", "Mic");
    SimForm1& f = load();
    EXPECT_EQ(rig.messages(), std::vector<std::string>{"Couldn't select device!"});
    EXPECT_EQ(rig.boxes.shown()[0].caption, "Sonivell");
    EXPECT_EQ(rig.boxes.shown()[0].icon, platform::MessageIcon::None);
    EXPECT_EQ(f.cboRecLine.ListCount(), 0);
    EXPECT_EQ(rig.settings.get("Device"), "USB Microphone");
    EXPECT_EQ(rig.settings.get("Line"), "Mic");
    EXPECT_FALSE(form->loading());
}

TEST_F(Form1DevicesTest, aLineThatCannotBeSelectedIsToldButItsVolumeIsShownAndItsNameStored) {
    rig.waveIn.setDevices({"No Selector"});
    buildCard(mixer.addDevice(0), {"Capture"}, /*selector=*/false);
    SimForm1& f = load();
    rig.boxes.clear();
    // The user picks the device.
    f.cboDev.Choose(0);
    EXPECT_EQ(f.cboDev.Text(), "No Selector");
    EXPECT_EQ(rig.messages(), std::vector<std::string>{"Couldn't select mixer line!"});
    EXPECT_EQ(f.cboRecLine.Text(), "Capture");
    EXPECT_EQ(f.sldVol.Value(), 1000);
    EXPECT_EQ(f.lblVolPer.caption(), "1%");
    EXPECT_EQ(rig.settings.get("Line"), "Capture");
    EXPECT_EQ(rig.settings.get("Device"), "No Selector");
}

TEST_F(Form1DevicesTest, aFirstStartShowsTheDefaultDeviceItsLineAndVolumeAndStoresNothingOfThem) {
    const auto cards = twoCards();
    rig.waveIn.setPreferredDevice(1);
    selectLine(1, cards[1], 1);
    SimForm1& f = load();
    EXPECT_EQ(f.cboDev.Text(), "USB Microphone");
    ASSERT_EQ(f.cboRecLine.ListCount(), 2);
    EXPECT_EQ(f.cboRecLine.Text(), "Front Mic");
    EXPECT_EQ(f.sldVol.Value(), 2000);
    EXPECT_EQ(f.lblVolPer.caption(), "3%");
    // Monitoring opens the device shown.
    EXPECT_EQ(form->controller().clsRecorder()->SelectedDevice(), 1);
    // Shown, not chosen: the mixer and the settings are as they were.
    EXPECT_EQ(mixer.device(1).values(cards[1].volumes[1]), (std::vector<UInt>{2000, 2000}));
    const Writes expected = {{"Text1", (home / "Desktop").string() + "/"}};
    EXPECT_EQ(rig.settings.writes(), expected);
    EXPECT_TRUE(rig.boxes.shown().empty());

    // The user's first choice of a line stores the device it belongs to too.
    f.cboRecLine.Choose(0);
    EXPECT_EQ(rig.settings.get("Line"), "Mic");
    EXPECT_EQ(rig.settings.get("Device"), "USB Microphone");
}

TEST_F(Form1DevicesTest, aFirstStartWhoseDefaultCannotBeShownLeavesTheListsEmptyWithoutAMessage) {
    struct Case {
        const char* what;
        UInt preferred;
        bool mixerGone;
    };
    twoCards();
    for (const Case& c : {Case{"the default is not listed", 2, false}, Case{"its mixer cannot be opened", 0, true}}) {
        SCOPED_TRACE(c.what);
        form.reset();
        rig.waveIn.setPreferredDevice(c.preferred);
        if (c.mixerGone) mixer.removeDevice(0);
        SimForm1& f = load();
        EXPECT_EQ(f.cboDev.ListCount(), 2);
        EXPECT_EQ(f.cboDev.ListIndex(), -1);
        EXPECT_EQ(f.cboRecLine.ListCount(), 0);
        EXPECT_EQ(f.lblVolPer.caption(), "0%");
        EXPECT_TRUE(rig.boxes.shown().empty());
        EXPECT_EQ(rig.settings.get("Device"), "<absent>");
    }
}

TEST_F(Form1DevicesTest, theUserPicksADeviceAndALine) {
    const auto cards = twoCards();
    selectLine(1, cards[1], 1);
    SimForm1& f = load();
    f.cboDev.Choose(1);
    EXPECT_EQ(f.cboDev.Text(), "USB Microphone");
    EXPECT_EQ(f.cboRecLine.Text(), "Front Mic");
    EXPECT_EQ(f.sldVol.Value(), 2000);
    f.cboRecLine.Choose(0);
    EXPECT_EQ(f.cboRecLine.Text(), "Mic");
    EXPECT_EQ(form->controller().clsRecorder()->SelectedMixerLine(), 0);
    EXPECT_EQ(f.sldVol.Value(), 1000);
    EXPECT_EQ(rig.settings.get("Device"), "USB Microphone");
    EXPECT_EQ(rig.settings.get("Line"), "Mic");
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1DevicesTest, theVolumeSliderSetsTheLinesVolumeAndShowsATruncatedPercentage) {
    const auto cards = twoCards();
    selectLine(1, cards[1], 0);
    rig.settings.set("Device", "USB Microphone");
    SimForm1& f = load();
    struct Case {
        int value;
        const char* shown;
    };
    for (const auto& c : {Case{32767, "49%"}, Case{32768, "50%"}, Case{0, "0%"}, Case{655, "0%"}, Case{656, "1%"},
                          Case{65535, "100%"}}) {
        f.sldVol.MoveTo(c.value);  // as the user drags it
        EXPECT_EQ(f.lblVolPer.caption(), c.shown) << c.value;
        EXPECT_EQ(mixer.device(1).values(cards[1].volumes[0]), (std::vector<UInt>{UInt(c.value), UInt(c.value)}));
    }
    // The volume is not stored; the line's own is read back at the next
    // start, whatever the window set last: another mixer program has moved
    // it in between.
    for (const auto& [key, value] : rig.settings.writes()) EXPECT_NE(key, "Volume");
    form.reset();
    mixer.device(1).values(cards[1].volumes[0]) = {23456, 23456};
    SimForm1& again = load();
    EXPECT_EQ(again.sldVol.Value(), 23456);
    EXPECT_EQ(again.lblVolPer.caption(), "35%");
    EXPECT_EQ(mixer.device(1).values(cards[1].volumes[0]), (std::vector<UInt>{23456, 23456}));
}

// One percent an arrow, ten a page, as the label shows it; the line's
// volume follows as it does a drag.
TEST_F(Form1DevicesTest, stepKeysMoveTheVolumeByShownPercents) {
    const auto cards = twoCards();
    selectLine(1, cards[1], 0);
    rig.settings.set("Device", "USB Microphone");
    SimForm1& f = load();
    f.sldVol.MoveTo(32767);
    EXPECT_EQ(f.sldVol.valueText(), "49%");
    f.sldVol.PressKey(form::SliderKey::StepUp);
    EXPECT_EQ(f.lblVolPer.caption(), "50%");
    EXPECT_EQ(f.sldVol.valueText(), "50%");
    f.sldVol.PressKey(form::SliderKey::PageDown);
    EXPECT_EQ(f.lblVolPer.caption(), "40%");
    const auto value = static_cast<UInt>(f.sldVol.Value());
    EXPECT_EQ(mixer.device(1).values(cards[1].volumes[0]), (std::vector<UInt>{value, value}));
}

}  // namespace
