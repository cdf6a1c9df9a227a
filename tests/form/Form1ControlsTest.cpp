// The threshold, the folder box and the start-up options, as the user changes them.
#include "Form1SimFixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>


#include "encoder/Encoder.h"
#include "monitor/MonitoringController.h"
#include "support/FlacTools.h"
#include "support/WavReader.h"

using namespace sonivell;
using namespace sonivell::testing;
using namespace std::chrono_literals;

namespace {

using Form1ControlsTest = Form1SimFixture;

TEST_F(Form1ControlsTest, everyChangeOfTheFolderTextIsStored) {
    SimForm1& f = load();
    // As the user clears the box and types, a character at a time.
    f.Text1.Type("");
    std::string typed;
    for (const char ch : std::string("/out")) f.Text1.Type(typed += ch);
    const auto& writes = rig.settings.writes();
    ASSERT_GE(writes.size(), 5u);
    EXPECT_EQ(writes[writes.size() - 4].second, "/");
    EXPECT_EQ(writes.back(), (std::pair<std::string, std::string>{"Text1", "/out"}));
}

TEST_F(Form1ControlsTest, movingTheThresholdStoresItAndTheNextTickUsesIt) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.play(SoundScript{});  // silence: peaks of one at most
    SimForm1& f = load();
    f.Slider2.StepBy(1);
    EXPECT_EQ(rig.settings.get("Sound Level"), "11001");
    rig.run(1s);
    EXPECT_FALSE(form->controller().blnRecording());
    // At the bottom even silence reaches the threshold.
    f.Slider2.MoveTo(f.Slider2.Min());
    EXPECT_EQ(rig.settings.get("Sound Level"), "0");
    rig.run(200ms);
    EXPECT_TRUE(form->controller().blnRecording());
    // Above the silence again: the countdown runs and the file is completed.
    f.Slider2.MoveTo(f.Slider2.Max());
    rig.run(6s);
    EXPECT_EQ(rig.settings.get("Sound Level"), "65535");
    EXPECT_FALSE(form->controller().blnRecording());
    EXPECT_EQ(rig.recordings().size(), 1u);
}

// Each write replaces the settings file durably: a drag writes it a few
// times a second, the value the slider stops at within half a second, and a
// close right after a move stores that move.
TEST_F(Form1ControlsTest, aThresholdDragWritesAFewTimesASecondAndTheFinalValueSoonAndAtClose) {
    SimForm1& f = load();
    const auto soundLevelWrites = [&] {
        std::vector<std::string> values;
        for (const auto& [key, value] : rig.settings.writes())
            if (key == "Sound Level") values.push_back(value);
        return values;
    };
    for (int i = 0; i < 100; ++i) {  // one step every 10 ms for a second
        f.Slider2.StepBy(1);
        rig.run(10ms);
    }
    EXPECT_LE(soundLevelWrites().size(), 6u);
    EXPECT_GE(soundLevelWrites().size(), 3u);
    rig.run(500ms);
    ASSERT_FALSE(soundLevelWrites().empty());
    EXPECT_EQ(soundLevelWrites().back(), "11100");
    EXPECT_EQ(rig.settings.get("Sound Level"), "11100");

    f.Slider2.StepBy(1);  // written at once
    f.Slider2.StepBy(1);  // pending
    EXPECT_EQ(rig.settings.get("Sound Level"), "11101");
    f.window.Close();
    EXPECT_EQ(rig.settings.get("Sound Level"), "11102");
}

TEST_F(Form1ControlsTest, thePreRollTheUserSetsIsStoredAndTheNextRecordingBeginsThatMuchBeforeItsSound) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.play(SoundScript{{{4.0, 4.5}}});
    SimForm1& f = load();
    // Monitoring already runs: the change applies from now on.
    f.spnPreRoll.StepBy(4);  // 4 x 0.5 s
    EXPECT_EQ(rig.settings.get("Pre-roll"), "2");
    EXPECT_EQ(form->controller().PreRoll(), 2.0);
    f.spnPreRoll.Type(1.5);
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
    f.spnPreRoll.Type(45);
    EXPECT_EQ(rig.settings.get("Pre-roll"), "30");
}

// FLAC only where the build writes it (not on Windows).
#if SONIVELL_HAVE_FLAC
TEST_F(Form1ControlsTest, aFormatChosenWhileRecordingKeepsTheOpenFileAndTheNextIsFLACBitForBit) {
    SONIVELL_NEED_FLAC_TOOLS();
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    const SoundScript script{{{0.5, 1.0}, {8.0, 8.5}}};
    rig.play(script);
    SimForm1& f = load();
    rig.run(1s);
    ASSERT_TRUE(form->controller().blnRecording());
    // The user picks FLAC from the list.
    f.cboFormat.Choose(1);
    EXPECT_EQ(f.cboFormat.Text(), "FLAC");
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
    f.cboFormat.Choose(0);
    EXPECT_EQ(rig.settings.get("Format"), "WAV");
    EXPECT_EQ(form->controller().clsEncoder()->Extension(), "wav");
}
#endif

// The meter is painted only where it can be seen.
TEST_F(Form1ControlsTest, theMeterIsNotUpdatedWhileTheWindowIsHidden) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.play(SoundScript{{{0.0, 100.0}}});
    SimForm1& f = load();
    rig.run(1s);
    EXPECT_EQ(f.ProgressBar1.Value(), 0);  // never shown
    form->ShowAfterLoad();
    rig.run(1s);
    EXPECT_EQ(f.ProgressBar1.Value(), 1024);
}

TEST_F(Form1ControlsTest, aSettingThatCannotBeStoredIsLoggedAndTheWindowGoesOn) {
    twoCards();
    SimForm1& f = load();
    rig.settings.failWrites(true);
    f.Text1.Type("/somewhere/");
    f.Slider2.StepBy(1);
    f.Check3.ClickBox();
    EXPECT_EQ(rig.log.errors().size(), 3u);
    EXPECT_EQ(f.Text1.Text(), "/somewhere/");
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1ControlsTest, theLogonOptionRegistersTheProgramAndClearingItClearsAndHidesStartInTray) {
    SimForm1& f = load();
    f.Check3.ClickBox();
    EXPECT_TRUE(f.Check3.Value());
    EXPECT_EQ(rig.settings.get("Windows Startup"), "On");
    EXPECT_TRUE(startsAtLogon(platform::Autostart::Scope::Machine) || startsAtLogon(platform::Autostart::Scope::User));
    f.Check8.ClickBox();
    EXPECT_EQ(rig.settings.get("Minimized"), "On");

    const std::size_t before = rig.settings.writes().size();
    f.Check3.ClickBox();
    EXPECT_FALSE(f.Check3.Value());
    EXPECT_FALSE(f.Check8.Value());
    EXPECT_TRUE(!f.Check8.visible());
    const Writes cleared(rig.settings.writes().begin() + static_cast<std::ptrdiff_t>(before), rig.settings.writes().end());
    EXPECT_EQ(cleared, (Writes{{"Minimized", "Off"}, {"Windows Startup", "Off"}}));
    EXPECT_FALSE(startsAtLogon(platform::Autostart::Scope::Machine));
    EXPECT_FALSE(startsAtLogon(platform::Autostart::Scope::User));

    f.Check3.ClickBox();  // back on: "Start in system tray" is offered again, clear
    EXPECT_FALSE(!f.Check8.visible());
    EXPECT_FALSE(f.Check8.Value());
    EXPECT_TRUE(rig.boxes.shown().empty());
}

// Where neither the machine's nor the user's entry can be written, the box
// does not stay ticked over a start at logon that will not happen.
TEST_F(Form1ControlsTest, aLogonEntryThatCannotBeWrittenAnywhereLeavesTheOptionClearAndSaysSo) {
    SimForm1& f = load();
    autostart.denyWrite(platform::Autostart::Scope::Machine);
    autostart.denyWrite(platform::Autostart::Scope::User);
    const std::size_t before = rig.settings.writes().size();
    f.Check3.ClickBox();

    EXPECT_FALSE(f.Check3.Value());
    EXPECT_TRUE(!f.Check8.visible());
    EXPECT_EQ(rig.settings.get("Windows Startup"), "Off");
    const Writes written(rig.settings.writes().begin() + static_cast<std::ptrdiff_t>(before), rig.settings.writes().end());
    EXPECT_EQ(written.back(), (std::pair<std::string, std::string>{"Windows Startup", "Off"}));
    ASSERT_EQ(rig.boxes.shown().size(), 1u);
    EXPECT_EQ(rig.boxes.shown()[0].text, "Couldn't set up the start at logon!");
    EXPECT_FALSE(startsAtLogon(platform::Autostart::Scope::Machine));
    EXPECT_FALSE(startsAtLogon(platform::Autostart::Scope::User));

    // Once the user's folder can be written, the option works.
    autostart.denyWrite(platform::Autostart::Scope::User, false);
    f.Check3.ClickBox();
    EXPECT_TRUE(f.Check3.Value());
    EXPECT_EQ(rig.settings.get("Windows Startup"), "On");
    EXPECT_TRUE(startsAtLogon(platform::Autostart::Scope::User));
    EXPECT_EQ(rig.boxes.shown().size(), 1u);
}

}  // namespace
