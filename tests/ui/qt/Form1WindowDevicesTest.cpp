// Devices, lines and volume: the lists, the restored choice and the slider.
#include "Form1Fixture.h"

#include <QApplication>
#include <QKeyEvent>

#include "capture/WaveInRecorder.h"
#include "monitor/MonitoringController.h"

using namespace sonivell;
using namespace sonivell::testing;
using platform::UInt;

namespace {

using Form1WindowDevicesTest = Form1Fixture;

TEST_F(Form1WindowDevicesTest, theSavedDeviceAndLineAreRestoredReadingBothBeforeApplyingEither) {
    const auto cards = twoCards();
    selectLine(0, cards[0], 3);  // the engine's line of "Sim Card": "Stereo Mix"
    rig.settings.set("Device", "Sim Card");
    rig.settings.set("Line", "Line In");
    Form1Window& f = load();
    EXPECT_EQ(cboDev(f)->currentText(), "Sim Card");
    ASSERT_EQ(cboRecLine(f)->count(), 4);
    EXPECT_EQ(cboRecLine(f)->currentText(), "Line In");
    EXPECT_EQ(f.form().controller().clsRecorder()->SelectedDevice(), 0);
    EXPECT_EQ(f.form().controller().clsRecorder()->SelectedMixerLine(), 1);
    // The volume is the line's own, read back from the mixer.
    EXPECT_EQ(sldVol(f)->value(), 2000);
    EXPECT_EQ(lblVolPer(f)->text(), "3%");
    // The device's restore stored the engine's line first; the value read
    // before it is the one restored.
    const Writes expected = {{"Text1", (home / "Desktop").string() + "/"},
                             {"Line", "Stereo Mix"},
                             {"Device", "Sim Card"},
                             {"Line", "Line In"}};
    EXPECT_EQ(rig.settings.writes(), expected);
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1WindowDevicesTest, aSavedDeviceThatIsGoneLeavesTheLineListEmptyAndTheStoredNamesAlone) {
    twoCards();
    rig.settings.set("Device", "Headset that was unplugged");
    rig.settings.set("Line", "Mic");
    Form1Window& f = load();
    EXPECT_EQ(cboDev(f)->currentIndex(), -1);
    EXPECT_EQ(cboRecLine(f)->count(), 0);
    EXPECT_EQ(lblVolPer(f)->text(), "0%");
    EXPECT_EQ(rig.settings.get("Device"), "Headset that was unplugged");
    EXPECT_EQ(rig.settings.get("Line"), "Mic");
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1WindowDevicesTest, aSavedLineTheDeviceLacksIsReplacedByTheEnginesLine) {
    const auto cards = twoCards();
    selectLine(1, cards[1], 0);
    rig.settings.set("Device", "USB Microphone");
    rig.settings.set("Line", "Line In");  // a line of the other card
    Form1Window& f = load();
    EXPECT_EQ(cboRecLine(f)->currentText(), "Mic");
    EXPECT_EQ(rig.settings.get("Line"), "Mic");
    EXPECT_EQ(rig.settings.get("Device"), "USB Microphone");
}

TEST_F(Form1WindowDevicesTest, aDeviceThatCannotBeSelectedIsToldAndNothingIsStored) {
    twoCards();
    mixer.removeDevice(1);  // listed, but its mixer cannot be opened
    rig.settings.set("Device", "USB Microphone");
    rig.settings.set("Line", "Mic");
    Form1Window& f = load();
    EXPECT_EQ(rig.messages(), std::vector<std::string>{"Couldn't select device!"});
    EXPECT_EQ(rig.boxes.shown()[0].caption, "Sonivell");
    EXPECT_EQ(rig.boxes.shown()[0].icon, platform::MessageIcon::None);
    EXPECT_EQ(cboRecLine(f)->count(), 0);
    EXPECT_EQ(rig.settings.get("Device"), "USB Microphone");
    EXPECT_EQ(rig.settings.get("Line"), "Mic");
    EXPECT_FALSE(f.form().loading());
}

TEST_F(Form1WindowDevicesTest, aLineThatCannotBeSelectedIsToldButItsVolumeIsShownAndItsNameStored) {
    rig.waveIn.setDevices({"No Selector"});
    rig.waveIn.setPreferredDevice(1);  // a default not listed: the list starts with none chosen
    buildCard(mixer.addDevice(0), {"Capture"}, /*selector=*/false);
    Form1Window& f = load();
    rig.boxes.clear();
    // The user picks the device.
    cboDev(f)->setFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(cboDev(f), &down);
    EXPECT_EQ(cboDev(f)->currentText(), "No Selector");
    EXPECT_EQ(rig.messages(), std::vector<std::string>{"Couldn't select mixer line!"});
    EXPECT_EQ(cboRecLine(f)->currentText(), "Capture");
    EXPECT_EQ(sldVol(f)->value(), 1000);
    EXPECT_EQ(lblVolPer(f)->text(), "1%");
    EXPECT_EQ(rig.settings.get("Line"), "Capture");
    EXPECT_EQ(rig.settings.get("Device"), "No Selector");
}

TEST_F(Form1WindowDevicesTest, theUserPicksADeviceAndALine) {
    const auto cards = twoCards();
    selectLine(1, cards[1], 1);
    Form1Window& f = load();
    cboDev(f)->setCurrentIndex(0);  // keyboard moves from the current item
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(cboDev(f), &down);
    EXPECT_EQ(cboDev(f)->currentText(), "USB Microphone");
    EXPECT_EQ(cboRecLine(f)->currentText(), "Front Mic");
    EXPECT_EQ(sldVol(f)->value(), 2000);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(cboRecLine(f), &up);
    EXPECT_EQ(cboRecLine(f)->currentText(), "Mic");
    EXPECT_EQ(f.form().controller().clsRecorder()->SelectedMixerLine(), 0);
    EXPECT_EQ(sldVol(f)->value(), 1000);
    EXPECT_EQ(rig.settings.get("Device"), "USB Microphone");
    EXPECT_EQ(rig.settings.get("Line"), "Mic");
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1WindowDevicesTest, theVolumeSliderSetsTheLinesVolumeAndShowsATruncatedPercentage) {
    const auto cards = twoCards();
    selectLine(1, cards[1], 0);
    rig.settings.set("Device", "USB Microphone");
    Form1Window& f = load();
    struct Case {
        int value;
        const char* shown;
    };
    for (const auto& c : {Case{32767, "49%"}, Case{32768, "50%"}, Case{0, "0%"}, Case{655, "0%"}, Case{656, "1%"},
                          Case{65535, "100%"}}) {
        sldVol(f)->setValue(c.value);  // as the user drags it
        EXPECT_EQ(lblVolPer(f)->text(), c.shown) << c.value;
        EXPECT_EQ(mixer.device(1).values(cards[1].volumes[0]), (std::vector<UInt>{UInt(c.value), UInt(c.value)}));
    }
    // The volume is not stored; the line's own is read back at the next
    // start, whatever the window set last: another mixer program has moved
    // it in between.
    for (const auto& [key, value] : rig.settings.writes()) EXPECT_NE(key, "Volume");
    form.reset();
    mixer.device(1).values(cards[1].volumes[0]) = {23456, 23456};
    Form1Window& again = load();
    EXPECT_EQ(sldVol(again)->value(), 23456);
    EXPECT_EQ(lblVolPer(again)->text(), "35%");
    EXPECT_EQ(mixer.device(1).values(cards[1].volumes[0]), (std::vector<UInt>{23456, 23456}));
}

}  // namespace
