// The threshold, the folder box and the start-up options, as the user changes them.
#include "Form1Fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include <QApplication>
#include <QKeyEvent>

#include "encoder/Encoder.h"
#include "monitor/MonitoringController.h"
#include "support/FlacTools.h"
#include "support/WavReader.h"
#include "platform/FileSettingsStore.h"

using namespace sonivell;
using namespace sonivell::testing;
using namespace std::chrono_literals;

namespace {

using Form1WindowControlsTest = Form1Fixture;

TEST_F(Form1WindowControlsTest, everyChangeOfTheFolderTextIsStored) {
    Form1Window& f = load();
    Text1(f)->clear();
    for (const char ch : std::string("/out")) Text1(f)->insert(QString(QChar(ch)));
    const auto& writes = rig.settings.writes();
    ASSERT_GE(writes.size(), 5u);
    EXPECT_EQ(writes[writes.size() - 4].second, "/");
    EXPECT_EQ(writes.back(), (std::pair<std::string, std::string>{"Text1", "/out"}));
}

TEST_F(Form1WindowControlsTest, movingTheThresholdStoresItAndTheNextTickUsesIt) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.play(SoundScript{});  // silence: peaks of one at most
    Form1Window& f = load();
    Slider2(f)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(rig.settings.get("Sound Level"), "11001");
    rig.run(1s);
    EXPECT_FALSE(f.form().controller().blnRecording());
    // At the bottom even silence reaches the threshold.
    Slider2(f)->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(rig.settings.get("Sound Level"), "0");
    rig.run(200ms);
    EXPECT_TRUE(f.form().controller().blnRecording());
    // Above the silence again: the countdown runs and the file is completed.
    Slider2(f)->triggerAction(QAbstractSlider::SliderToMaximum);
    rig.run(6s);
    EXPECT_EQ(rig.settings.get("Sound Level"), "65535");
    EXPECT_FALSE(f.form().controller().blnRecording());
    EXPECT_EQ(rig.recordings().size(), 1u);
}

// Each write replaces the settings file durably: a drag writes it a few
// times a second, the value the slider stops at within half a second, and a
// close right after a move stores that move.
TEST_F(Form1WindowControlsTest, aThresholdDragWritesAFewTimesASecondAndTheFinalValueSoonAndAtClose) {
    Form1Window& f = load();
    const auto soundLevelWrites = [&] {
        std::vector<std::string> values;
        for (const auto& [key, value] : rig.settings.writes())
            if (key == "Sound Level") values.push_back(value);
        return values;
    };
    for (int i = 0; i < 100; ++i) {  // one step every 10 ms for a second
        Slider2(f)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        rig.run(10ms);
    }
    EXPECT_LE(soundLevelWrites().size(), 6u);
    EXPECT_GE(soundLevelWrites().size(), 3u);
    rig.run(500ms);
    ASSERT_FALSE(soundLevelWrites().empty());
    EXPECT_EQ(soundLevelWrites().back(), "11100");
    EXPECT_EQ(rig.settings.get("Sound Level"), "11100");

    Slider2(f)->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // written at once
    Slider2(f)->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // pending
    EXPECT_EQ(rig.settings.get("Sound Level"), "11101");
    f.close();
    EXPECT_EQ(rig.settings.get("Sound Level"), "11102");
}

TEST_F(Form1WindowControlsTest, thePreRollTheUserSetsIsStoredAndTheNextRecordingBeginsThatMuchBeforeItsSound) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.play(SoundScript{{{4.0, 4.5}}});
    Form1Window& f = load();
    // Monitoring already runs: the change applies from now on.
    spnPreRoll(f)->stepBy(4);  // 4 x 0.5 s
    EXPECT_EQ(rig.settings.get("Pre-roll"), "2");
    EXPECT_EQ(f.form().controller().PreRoll(), 2.0);
    spnPreRoll(f)->setValue(1.5);
    EXPECT_EQ(rig.settings.get("Pre-roll"), "1.5");
    rig.run(12s);
    ASSERT_EQ(rig.recordings().size(), 1u);
    const WavContents file = readWav((rig.folder / rig.recordings()[0]).string());
    ASSERT_TRUE(file.headerValid);
    // 1.5 s of silence (peaks of one at most), then the triggering buffer.
    const std::size_t preRollSamples = 2 * 66150;
    ASSERT_GT(file.samples.size(), preRollSamples + 2 * 2560);
    const auto quiet = [](std::int16_t s) { return s >= -1 && s <= 1; };
    const auto at = [&](std::size_t i) { return file.samples.begin() + static_cast<std::ptrdiff_t>(i); };
    EXPECT_TRUE(std::all_of(at(0), at(preRollSamples), quiet));
    EXPECT_FALSE(std::all_of(at(preRollSamples), at(preRollSamples + 2 * 2560), quiet));
    // The spin box cannot leave 0..30.
    spnPreRoll(f)->setValue(45);
    EXPECT_EQ(rig.settings.get("Pre-roll"), "30");
}

TEST_F(Form1WindowControlsTest, aFormatChosenWhileRecordingKeepsTheOpenFileAndTheNextIsFLACBitForBit) {
    SONIVELL_NEED_FLAC_TOOLS();
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    const SoundScript script{{{0.5, 1.0}, {8.0, 8.5}}};
    rig.play(script);
    Form1Window& f = load();
    rig.run(1s);
    ASSERT_TRUE(f.form().controller().blnRecording());
    // The user picks FLAC from the list.
    cboFormat(f)->setFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(cboFormat(f), &down);
    EXPECT_EQ(cboFormat(f)->currentText(), "FLAC");
    EXPECT_EQ(rig.settings.get("Format"), "FLAC");
    rig.run(15s);
    ASSERT_EQ(rig.recordings(".wav").size(), 1u);
    ASSERT_EQ(rig.recordings(".flac").size(), 1u);
    EXPECT_TRUE(readWav((rig.folder / rig.recordings(".wav")[0]).string()).headerValid);
    const std::string flac = (rig.folder / rig.recordings(".flac")[0]).string();
    EXPECT_TRUE(test::flacTest(flac).passed);
    const auto decoded = test::flacDecode(flac);
    ASSERT_TRUE(decoded.has_value());
    // The second event's buffers, sample for sample as played.
    std::vector<std::int16_t> samples(decoded->size() / 2);
    std::memcpy(samples.data(), decoded->data(), samples.size() * 2);
    const std::uint64_t first = 8 * 44100 / SoundScript::kFramesPerBuffer * SoundScript::kFramesPerBuffer;
    ASSERT_GE(samples.size(), 2u * 44100);
    EXPECT_EQ(samples, script.frames(first, samples.size() / 2));

    // Back to WAV: stored, and the next file is WAV again.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(cboFormat(f), &up);
    EXPECT_EQ(rig.settings.get("Format"), "WAV");
    EXPECT_EQ(f.form().controller().clsEncoder()->Extension(), "wav");
}

// The meter is painted only where it can be seen.
TEST_F(Form1WindowControlsTest, theMeterIsNotUpdatedWhileTheWindowIsHidden) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.play(SoundScript{{{0.0, 100.0}}});
    Form1Window& f = load();
    rig.run(1s);
    EXPECT_EQ(ProgressBar1(f)->value(), 0);  // never shown
    f.form().ShowAfterLoad();
    rig.run(1s);
    EXPECT_EQ(ProgressBar1(f)->value(), 1024);
}

TEST_F(Form1WindowControlsTest, aSettingThatCannotBeStoredIsLoggedAndTheWindowGoesOn) {
    twoCards();
    Form1Window& f = load();
    rig.settings.failWrites(true);
    Text1(f)->setText("/somewhere/");
    Slider2(f)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    Check3(f)->click();
    EXPECT_EQ(rig.log.errors().size(), 3u);
    EXPECT_EQ(Text1(f)->text(), "/somewhere/");
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1WindowControlsTest, aConfigurationFolderThatCannotBeWrittenDoesNotStopTheProgram) {
    std::ofstream(rig.folder / "blocked") << "not a folder";
    platform::FileSettingsStore settings((rig.folder / "blocked").string(), &rig.log);
    Form1Window& f = load(settings);
    EXPECT_FALSE(f.form().loading());
    // Start-up reports the folder it could not store, at its step.
    EXPECT_EQ(reportsAt(), std::vector<std::string>{"138"});
    Text1(f)->setText(QString::fromStdString(recordingsFolder()));
    PushButton1(f)->click();
    // The toggle reports the failed "On" and goes on: monitoring runs.
    EXPECT_EQ(PushButton1(f)->text(), "Stop Monitoring");
    ASSERT_EQ(rig.boxes.shown().size(), 2u);
    EXPECT_NE(rig.boxes.shown()[1].text.find("PushButton1_Click at line 114"), std::string::npos);
    form->close();
    EXPECT_TRUE(form->form().unloaded());
}

TEST_F(Form1WindowControlsTest, theLogonOptionRegistersTheProgramAndClearingItClearsAndHidesStartInTray) {
    Form1Window& f = load();
    Check3(f)->click();
    EXPECT_TRUE(Check3(f)->isChecked());
    EXPECT_EQ(rig.settings.get("Windows Startup"), "On");
    EXPECT_TRUE(startsAtLogon(platform::Autostart::Scope::Machine) || startsAtLogon(platform::Autostart::Scope::User));
    Check8(f)->click();
    EXPECT_EQ(rig.settings.get("Minimized"), "On");

    const std::size_t before = rig.settings.writes().size();
    Check3(f)->click();
    EXPECT_FALSE(Check3(f)->isChecked());
    EXPECT_FALSE(Check8(f)->isChecked());
    EXPECT_TRUE(Check8(f)->isHidden());
    const Writes cleared(rig.settings.writes().begin() + static_cast<std::ptrdiff_t>(before), rig.settings.writes().end());
    EXPECT_EQ(cleared, (Writes{{"Minimized", "Off"}, {"Windows Startup", "Off"}}));
    EXPECT_FALSE(startsAtLogon(platform::Autostart::Scope::Machine));
    EXPECT_FALSE(startsAtLogon(platform::Autostart::Scope::User));

    Check3(f)->click();  // back on: "Start in system tray" is offered again, clear
    EXPECT_FALSE(Check8(f)->isHidden());
    EXPECT_FALSE(Check8(f)->isChecked());
    EXPECT_TRUE(rig.boxes.shown().empty());
}

// Where neither the machine's nor the user's entry can be written, the box
// does not stay ticked over a start at logon that will not happen.
TEST_F(Form1WindowControlsTest, aLogonEntryThatCannotBeWrittenAnywhereLeavesTheOptionClearAndSaysSo) {
    Form1Window& f = load();
    autostart.denyWrite(platform::Autostart::Scope::Machine);
    autostart.denyWrite(platform::Autostart::Scope::User);
    const std::size_t before = rig.settings.writes().size();
    Check3(f)->click();

    EXPECT_FALSE(Check3(f)->isChecked());
    EXPECT_TRUE(Check8(f)->isHidden());
    EXPECT_EQ(rig.settings.get("Windows Startup"), "Off");
    const Writes written(rig.settings.writes().begin() + static_cast<std::ptrdiff_t>(before), rig.settings.writes().end());
    EXPECT_EQ(written.back(), (std::pair<std::string, std::string>{"Windows Startup", "Off"}));
    ASSERT_EQ(rig.boxes.shown().size(), 1u);
    EXPECT_EQ(rig.boxes.shown()[0].text, "Couldn't set up the start at logon!");
    EXPECT_FALSE(startsAtLogon(platform::Autostart::Scope::Machine));
    EXPECT_FALSE(startsAtLogon(platform::Autostart::Scope::User));

    // Once the user's folder can be written, the option works.
    autostart.denyWrite(platform::Autostart::Scope::User, false);
    Check3(f)->click();
    EXPECT_TRUE(Check3(f)->isChecked());
    EXPECT_EQ(rig.settings.get("Windows Startup"), "On");
    EXPECT_TRUE(startsAtLogon(platform::Autostart::Scope::User));
    EXPECT_EQ(rig.boxes.shown().size(), 1u);
}

}  // namespace
