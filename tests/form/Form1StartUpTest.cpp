// Start-up: what the window restores, reports and leaves alone when it loads.
#include "Form1SimFixture.h"

#include "encoder/Encoder.h"

#include <cctype>
#include <fstream>
#include <optional>

#include "capture/WaveInRecorder.h"
#include "encoder/EncoderWAV.h"
#include "encoder/RecordingFormat.h"
#include "monitor/MonitoringController.h"
#include "support/IconFile.h"
#include "support/MemorySettingsStore.h"

using namespace sonivell;
using namespace sonivell::testing;
namespace fs = std::filesystem;

namespace {

using Form1StartUpTest = Form1SimFixture;

// With no stored settings the two cards are listed but none is chosen, and the folder, threshold
// and other defaults come up.
TEST_F(Form1StartUpTest, aFirstRunShowsTheDesktopFolderTheDefaultThresholdAndStoresOnlyTheFolder) {
    twoCards();
    SimForm1& f = load();
    // The default folder is the registered desktop path with a trailing slash added.
    const std::string desktop = (home / "Desktop").string() + "/";
    EXPECT_EQ(f.Text1.Text(), desktop);
    // With nothing stored the slider shows 11000; a stored value that is rejected leaves it at its
    // initial 12000 instead, as the sound-level cases show.
    EXPECT_EQ(f.Slider2.Value(), 11000);
    EXPECT_EQ(f.cboDev.ListCount(), 2);
    EXPECT_EQ(f.cboDev.ListIndex(), -1);  // no device
    EXPECT_EQ(f.cboRecLine.ListCount(), 0);
    EXPECT_EQ(f.PushButton1.Caption(), "Start Monitoring");
    EXPECT_FALSE(f.Check3.Value());
    EXPECT_FALSE(f.Check8.Value());
    // Written as a double negation: Check8 is visible.
    EXPECT_FALSE(!f.Check8.visible());
    EXPECT_EQ(f.lblVolPer.caption(), "0%");
    EXPECT_FALSE(form->controller().Timer1().enabled());
    EXPECT_EQ(f.ProgressBar1.minimum(), 0);
    // Later tests read this maximum as a sign that start-up ran to its last steps.
    EXPECT_EQ(f.ProgressBar1.maximum(), 1024);
    // Recorder and encoder exist from start-up on, even while monitoring is off.
    EXPECT_NE(form->controller().clsRecorder(), nullptr);
    EXPECT_NE(form->controller().clsEncoder(), nullptr);
    EXPECT_FALSE(form->loading());
    // The desktop folder is the only write: the threshold and other defaults are not stored.
    EXPECT_EQ(rig.settings.writes(), (Writes{{"Text1", desktop}}));
    EXPECT_TRUE(rig.boxes.shown().empty());
    EXPECT_TRUE(autostart.calls().empty());
    // Caption, title, icon and the tray icon with its tip, from start-up on.
    EXPECT_EQ(f.window.caption(), "Sonivell");
    EXPECT_EQ(rig.appTitle.text(), "Sonivell");
    EXPECT_TRUE(f.window.programIcon());
    ASSERT_NE(trayIcon(), nullptr);
    EXPECT_EQ(trayIcon()->tip, "Sonivell");
    EXPECT_EQ(trayIcon()->picture, platform::sim::SimTrayIcon::kProgramIconHandle);
    EXPECT_FALSE(f.window.IsVisible());  // until the desktop shows it
    form->ShowAfterLoad();
    EXPECT_TRUE(f.window.IsVisible());
    EXPECT_TRUE(balloons().empty());
}

TEST_F(Form1StartUpTest, aSecondInstanceEndsAtOnceAndChangesNothing) {
    twoCards();
    // The lock reports another running instance while the stored settings ask to resume monitoring
    // into a folder and to start in the tray, so each check below shows none of that was acted on.
    instanceLock.otherInstanceRunning = true;
    rig.settings.set("StartStopState", "On");
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("Minimized", "On");
    SimForm1& f = load();
    EXPECT_TRUE(form->endedAtStart());
    EXPECT_TRUE(rig.settings.writes().empty());
    EXPECT_TRUE(rig.boxes.shown().empty());
    EXPECT_TRUE(tray.calls().empty());
    // Unlike a first instance, this one builds no recorder.
    EXPECT_EQ(form->controller().clsRecorder(), nullptr);
    EXPECT_TRUE(mixer.calls().empty());
    EXPECT_TRUE(skin.calls().empty());
    // It asks the running one to show its window, and does not listen itself.
    EXPECT_EQ(showRequests.requestsSent, 1);
    EXPECT_FALSE(showRequests.listening());
    // Even the desktop's show request leaves the window hidden.
    form->ShowAfterLoad();
    EXPECT_FALSE(f.window.IsVisible());
}

TEST_F(Form1StartUpTest, aFolderThatCannotBeStoredIsReportedAtItsStepAndStartUpGoesOn) {
    // Every settings write fails, so storing the default folder fails at statement 138.
    rig.settings.failWrites(true);
    SimForm1& f = load();
    EXPECT_EQ(reportsAt(), std::vector<std::string>{"138"});
    ASSERT_FALSE(rig.boxes.shown().empty());
    EXPECT_NE(rig.boxes.shown()[0].text.find("Text1"), std::string::npos);
    // The box still shows the desktop folder even though it could not be stored.
    EXPECT_EQ(f.Text1.Text(), (home / "Desktop").string() + "/");
    EXPECT_FALSE(form->loading());
}

TEST_F(Form1StartUpTest, theFolderDialogBelongsToTheMainWindow) {
    SimForm1& f = load();
    form->ShowAfterLoad();
    f.PushButton9.Press();
    ASSERT_EQ(rig.folderDialog.opened().size(), 1u);
    // The non-zero check keeps the equality from passing on an owner that was never set.
    EXPECT_NE(rig.folderDialog.opened()[0].owner, 0u);
    EXPECT_EQ(rig.folderDialog.opened()[0].owner, form::sim::SimWindow::kHandle);
}

TEST_F(Form1StartUpTest, aSecondInstanceNobodyAnswersStillEndsQuietly) {
    instanceLock.otherInstanceRunning = true;
    showRequests.answered = false;  // the first is closing, or a socket was left behind
    load();
    // Even with no answer from the running instance, the form ends without writing or showing
    // anything.
    EXPECT_TRUE(form->endedAtStart());
    EXPECT_EQ(showRequests.requestsSent, 1);
    EXPECT_TRUE(rig.settings.writes().empty());
    EXPECT_TRUE(rig.boxes.shown().empty());
}

// A killed run leaves a recording whose header counts less than the file
// holds: start-up sets it right before monitoring resumes into the folder,
// and a second instance (whose first may still be writing) leaves it alone.
TEST_F(Form1StartUpTest, aRecordingAKilledRunLeftIsRepairedBeforeMonitoringResumes) {
    // A file named like the program's recordings, placed in the recordings folder that is stored
    // below.
    const fs::path killed = rig.folder / "Recorded_01-02-26 030405.wav";
    {
        // The real WAV encoder writes the file; the scope closes it before its size is read.
        EncoderWAV encoder(rig.files, rig.streams, rig.formatChooser);
        ASSERT_EQ(encoder.EncoderInit(44100, 2, killed.string()), EncoderStatus::Success);
        // 3 * 2560 * 2 = 15360 samples of value 7, passed as 30720 bytes.
        const std::vector<std::int16_t> samples(3 * 2560 * 2, 7);
        std::int32_t used = 0;
        ASSERT_EQ(encoder.Encode(samples.data(), static_cast<std::int32_t>(samples.size() * 2), used),
                  EncoderStatus::Success);
    }
    const auto fileLength = fs::file_size(killed);
    // Reads the first 46 bytes and returns the little-endian 32-bit sizes at offsets 4 and 42.
    const auto header = [&] {
        std::ifstream in(killed, std::ios::binary);
        std::vector<unsigned char> bytes(46);
        in.read(reinterpret_cast<char*>(bytes.data()), 46);
        const auto le32 = [&](int at) {
            return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
        };
        return std::pair{le32(4), le32(42)};
    };
    const auto setSizes = [&](std::uint32_t riff, std::uint32_t data) {
        // Opened for both reading and writing so the file is patched in place, not truncated.
        std::fstream io(killed, std::ios::binary | std::ios::in | std::ios::out);
        const unsigned char r[4] = {static_cast<unsigned char>(riff), static_cast<unsigned char>(riff >> 8),
                                    static_cast<unsigned char>(riff >> 16), static_cast<unsigned char>(riff >> 24)};
        const unsigned char d[4] = {static_cast<unsigned char>(data), static_cast<unsigned char>(data >> 8),
                                    static_cast<unsigned char>(data >> 16), static_cast<unsigned char>(data >> 24)};
        io.seekp(4);
        io.write(reinterpret_cast<const char*>(r), 4);
        io.seekp(42);
        io.write(reinterpret_cast<const char*>(d), 4);
    };
    setSizes(38, 0);  // killed before the first header update
    rig.settings.set("Text1", recordingsFolder());

    // With another instance running, start-up must leave alone a file that instance may still be
    // writing.
    instanceLock.otherInstanceRunning = true;
    load();
    EXPECT_EQ(header(), (std::pair<std::uint32_t, std::uint32_t>{38, 0}));
    form.reset();

    instanceLock.otherInstanceRunning = false;
    load();
    // The repair sets the RIFF size to the file length minus 8 and the data size to the length
    // minus 46, both taken from the file as it stands.
    EXPECT_EQ(header(), (std::pair<std::uint32_t, std::uint32_t>{static_cast<std::uint32_t>(fileLength - 8),
                                                                  static_cast<std::uint32_t>(fileLength - 46)}));
    // The repair is logged once, naming the file, and shows no box.
    ASSERT_EQ(rig.log.errors().size(), 1u);
    EXPECT_NE(rig.log.errors()[0].find(killed.filename().string()), std::string::npos);
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1StartUpTest, withoutADesktopFolderTheBoxStaysEmptyUnlessAFolderWasStored) {
    // With no desktop folder registered there is no default to store, so the box stays empty and a
    // report is shown.
    rig.specialFolders.remove(platform::CSIDL_DESKTOP);
    SimForm1& f = load();
    EXPECT_EQ(f.Text1.Text(), "");
    EXPECT_TRUE(rig.settings.writes().empty());
    ASSERT_EQ(rig.boxes.shown().size(), 1u);
    EXPECT_NE(rig.boxes.shown()[0].text.find("Form_Load at line 138"), std::string::npos);
    // The report does not stop start-up: its last steps still ran.
    EXPECT_EQ(f.ProgressBar1.maximum(), 1024);

    rig.boxes.clear();
    rig.settings.set("Text1", recordingsFolder());
    // A stored folder is shown as it is, needing no desktop folder and raising no report.
    EXPECT_EQ(load().Text1.Text(), recordingsFolder());
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1StartUpTest, storedValuesAreRestored) {
    rig.settings.set("Text1", recordingsFolder());
    // Stored values are text; "300" is taken as the slider's value.
    rig.settings.set("Sound Level", "300");
    SimForm1& f = load();
    EXPECT_EQ(f.Text1.Text(), recordingsFolder());
    EXPECT_EQ(f.Slider2.Value(), 300);
    // Restoring the slider is not a scroll: nothing is written back.
    for (const auto& [key, value] : rig.settings.writes()) EXPECT_NE(key, "Sound Level");
}

TEST_F(Form1StartUpTest, aSoundLevelThatIsNotAValidNumberIsReportedAndStartUpCompletes) {
    struct Case {
        std::string stored;
        std::int32_t slider;  // 12000 = the slider's initial value, kept after a report
        bool reported;
    };
    // Accepted values run from 0 to 65535 and may carry surrounding spaces, a plus sign, a
    // fraction or an exponent; "65535.5" is rejected because it rounds half to even to 65536, one
    // past the top.
    const std::vector<Case> cases = {
        {"abc", 12000, true},    {"70000", 12000, true}, {"-1", 12000, true},     {"", 12000, true},
        {"99999999999", 12000, true}, {"65535.5", 12000, true}, {"nan", 12000, true},
        {"inf", 12000, true},    {" 500 ", 500, false},  {"0", 0, false},         {"65535", 65535, false},
        {"+42", 42, false},
        // A fraction is rounded half to even, as a conversion to a whole number does.
        {"12.5", 12, false},     {"13.5", 14, false},    {"-0.4", 0, false},      {"11000.51", 11001, false},
        {"12.", 12, false},      {"1e3", 1000, false},
    };
    for (const auto& c : cases) {
        // Boxes pile up across loads, so each case starts with none; load() itself replaces the
        // previous form.
        rig.boxes.clear();
        rig.settings.set("Sound Level", c.stored);
        SimForm1& f = load();
        EXPECT_EQ(f.Slider2.Value(), c.slider) << c.stored;
        ASSERT_EQ(rig.boxes.shown().size(), c.reported ? 1u : 0u) << c.stored;
        if (c.reported) {
            const auto& box = rig.boxes.shown()[0];
            EXPECT_EQ(box.caption, "Application Error");
            // The report names Form_Load and statement 140 in its text.
            EXPECT_NE(box.text.find("\r\nin Sonivell2021/08/31.Form1.Form_Load at line 140\r\r"), std::string::npos)
                << box.text;
        }
        EXPECT_EQ(f.ProgressBar1.maximum(), 1024);  // the last steps ran
        EXPECT_FALSE(form->loading());
    }
}

TEST_F(Form1StartUpTest, thePreRollIsRestoredAndABadOneIsReportedAndLeavesNone) {
    struct Case {
        std::optional<std::string> stored;  // nullopt: never stored
        double seconds;
        bool reported;
    };
    // The pre-roll is taken in seconds from 0 to 30 inclusive; unlike the sound level, an exponent
    // such as "1e1" is rejected even though its value is in range, and any rejected value leaves
    // no pre-roll.
    const std::vector<Case> cases = {
        {std::nullopt, 0, false}, {"0", 0, false},     {"2.5", 2.5, false}, {" 30 ", 30, false},
        {"0.5", 0.5, false},      {"30.01", 0, true},  {"-1", 0, true},     {"abc", 0, true},
        {"", 0, true},            {"nan", 0, true},    {"inf", 0, true},    {"1e1", 0, true},
    };
    for (const auto& c : cases) {
        const std::string what = c.stored.value_or("<absent>");
        rig.boxes.clear();
        // Settings persist across cases, so the never-stored case has to come first; later cases
        // overwrite the key.
        if (c.stored) rig.settings.set("Pre-roll", *c.stored);
        SimForm1& f = load();
        // Both the controller and the spin box carry the restored seconds.
        EXPECT_EQ(form->controller().PreRoll(), c.seconds) << what;
        EXPECT_EQ(f.spnPreRoll.Value(), c.seconds) << what;
        // A rejected pre-roll is reported at statement 141.
        EXPECT_EQ(reportsAt(), c.reported ? std::vector<std::string>{"141"} : std::vector<std::string>{}) << what;
        if (c.reported) {
            EXPECT_EQ(rig.boxes.shown()[0].caption, "Application Error");
        }
        // Restoring is not a change: nothing is written back.
        for (const auto& [key, value] : rig.settings.writes()) EXPECT_NE(key, "Pre-roll") << what;
        EXPECT_FALSE(form->loading());
        form.reset();
    }
}

TEST_F(Form1StartUpTest, onlyTheWordFLACChoosesFLACAndEverythingElseIsWAV) {
    struct Case {
        std::optional<std::string> stored;
        const char* extension;
    };
    // The match is exact: lower case or a leading space falls back to WAV, and "FLAC" itself gives
    // WAV where the build writes no FLAC.
    for (const auto& c : {Case{std::nullopt, "wav"}, Case{"WAV", "wav"}, Case{"FLAC", kFlacWritten ? "flac" : "wav"}, Case{"flac", "wav"},
                          Case{"MP3", "wav"}, Case{" FLAC", "wav"}, Case{"", "wav"}}) {
        const std::string what = c.stored.value_or("<absent>");
        // As above, the absent case runs before any value is stored.
        if (c.stored) rig.settings.set("Format", *c.stored);
        SimForm1& f = load();
        EXPECT_EQ(form->controller().clsEncoder()->Extension(), c.extension) << what;
        std::string shown = f.cboFormat.Text();
        // Lowered so the shown format name compares with the extension whatever its case.
        for (char& ch : shown) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(shown, c.extension) << what;
        EXPECT_TRUE(rig.boxes.shown().empty()) << what;
        // The list offers what the build writes: WAV only on Windows.
        EXPECT_EQ(f.cboFormat.ListCount(), kFlacWritten ? 2 : 1) << what;
        for (const auto& [key, value] : rig.settings.writes()) EXPECT_NE(key, "Format") << what;
        form.reset();
    }
}

TEST_F(Form1StartUpTest, onlyTheExactWordOnCountsAsOn) {
    struct Case {
        std::string stored;
        bool on;
    };
    for (const auto& c : {Case{"On", true}, Case{"Off", false}, Case{"on", false}, Case{"ON", false},
                          Case{"", false}, Case{" On", false}}) {
        // A folder that exists is stored so that "On" can really resume monitoring.
        rig.settings.set("Text1", recordingsFolder());
        rig.settings.set("StartStopState", c.stored);
        rig.settings.set("Windows Startup", c.stored);
        // The write log grows across cases, so only this load's writes are checked.
        const std::size_t writesBefore = rig.settings.writes().size();
        SimForm1& f = load();
        // "On" starts the recorder, flips the button caption and turns Timer1 on, from restoring
        // alone.
        EXPECT_EQ(form->controller().clsRecorder()->IsRecording(), c.on) << c.stored;
        EXPECT_EQ(f.PushButton1.Caption(), c.on ? "Stop Monitoring" : "Start Monitoring") << c.stored;
        EXPECT_EQ(form->controller().Timer1().enabled(), c.on) << c.stored;
        // Check3 follows the stored "Windows Startup" value, which each case sets the same as
        // StartStopState.
        EXPECT_EQ(f.Check3.Value(), c.on) << c.stored;
        // Restoring the logon option neither writes nor registers, and
        // leaves "Start in system tray" visible.
        EXPECT_FALSE(!f.Check8.visible()) << c.stored;
        for (std::size_t i = writesBefore; i < rig.settings.writes().size(); ++i) {
            EXPECT_NE(rig.settings.writes()[i].first, "Windows Startup") << c.stored;
        }
        EXPECT_TRUE(autostart.calls().empty()) << c.stored;
        form.reset();
    }
    // Boxes are not cleared between cases, so this one check covers all of them.
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1StartUpTest, resumingIntoAMissingFolderShowsTheFolderMessageAndStaysIdle) {
    // The stored folder does not exist, so resuming is refused with the folder message rather than
    // an error report.
    rig.settings.set("Text1", (rig.folder / "gone").string() + "/");
    rig.settings.set("StartStopState", "On");
    SimForm1& f = load();
    EXPECT_EQ(rig.messages(), std::vector<std::string>{"Folder does not exist. Please select another folder."});
    EXPECT_EQ(f.PushButton1.Caption(), "Start Monitoring");
    EXPECT_EQ(f.ProgressBar1.maximum(), 1024);
}

TEST_F(Form1StartUpTest, everySettingHoldingGarbageStillCompletesStartUpWithOneReport) {
    twoCards();
    const std::vector<std::string> garbage = {
        std::string("\xff\xfe\0\x01 binary\x7f", 12), std::string(10000, 'x'), "On\n", "null", "\\\\=#;[Sonivell]",
        "\xc3\x28 not UTF-8",
    };
    for (const std::string& value : garbage) {
        SCOPED_TRACE(::testing::PrintToString(value.substr(0, 20)));
        rig.boxes.clear();
        // All fifteen keys get the same value each round.
        for (const char* key : {"Device", "Line", "Sound Level", "Text1", "StartStopState", "Windows Startup",
                                "Minimized", "LastFolder", "LastFolderDot", "Pre-roll", "Format", "Silence Timeout",
                                "Minimum Sound", "Maximum Length", "Keep Free"}) {
            rig.settings.set(key, value);
        }
        SimForm1& f = load();
        EXPECT_FALSE(form->loading());
        EXPECT_EQ(f.ProgressBar1.maximum(), 1024);
        // Only the numbers cannot be taken.
        EXPECT_EQ(reportsAt(), (std::vector<std::string>{"140", "141", "143", "145", "147", "149"}));
        EXPECT_EQ(rig.boxes.shown().size(), 6u);
        // Rejected numbers leave these defaults: five for the silence timeout, zero keep-free and
        // no pre-roll.
        EXPECT_EQ(form->controller().SilenceTimeout(), 5.0);
        EXPECT_EQ(form->controller().KeepFree(), 0.0);
        EXPECT_EQ(form->controller().PreRoll(), 0.0);
        // Format, StartStopState and the logon and tray options read garbage as WAV or off, with
        // no report.
        EXPECT_EQ(form->controller().clsEncoder()->Extension(), "wav");
        EXPECT_EQ(f.Slider2.Value(), Form1::kSlider2Initial);
        // No device is chosen, and the device setting is not rewritten.
        EXPECT_EQ(f.cboDev.ListIndex(), -1);
        EXPECT_EQ(f.cboRecLine.ListCount(), 0);
        EXPECT_EQ(f.PushButton1.Caption(), "Start Monitoring");
        EXPECT_FALSE(f.Check3.Value());
        EXPECT_FALSE(f.Check8.Value());
        EXPECT_EQ(rig.settings.get("Device"), value);  // left as it was
        // The folder is taken as text; the toggle then refuses it.
        f.PushButton1.Press();
        EXPECT_EQ(rig.messages().back(), "Folder does not exist. Please select another folder.");
        form->ShowAfterLoad();
        EXPECT_TRUE(f.window.IsVisible());
        // Closing still unloads after a start-up full of rejected values.
        f.window.Close();
        EXPECT_TRUE(form->unloaded());
    }
}

TEST_F(Form1StartUpTest, aCursorFileIsTheCustomPointerAndAFileThatIsNoCursorIsReportedAtItsStep) {
    struct Case {
        const char* what;
        std::optional<std::string> contents;  // nullopt: no file
        bool loads;
        bool reported;
    };
    // A cursor cut to its first 200 bytes.
    std::string truncated = iconFile(2, 5, 7);
    truncated.resize(200);
    std::string png = "\x89PNG\r\n\x1a\n";
    png += std::string(64, '\0');
    const std::vector<Case> cases = {
        {"a cursor", iconFile(2, 5, 7), true, false},
        {"an icon", iconFile(1, 0, 0), true, false},
        {"no file", std::nullopt, false, false},
        {"text", std::string("this is not a cursor\n"), false, true},
        {"empty", std::string(), false, true},
        {"a PNG image", png, false, true},
        {"a cut-off cursor", truncated, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rig.boxes.clear();
        // Each case begins without the file; removing a missing file is no error.
        fs::remove(program / "HAND-M.CUR");
        if (c.contents) writeProgramFile("HAND-M.CUR", *c.contents);
        SimForm1& f = load();
        EXPECT_EQ(f.window.pointerImage().has_value(), c.loads);
        EXPECT_EQ(reportsAt(), c.reported ? std::vector<std::string>{"118"} : std::vector<std::string>{});
        EXPECT_FALSE(form->loading());
        EXPECT_EQ(f.ProgressBar1.maximum(), 1024);
    }
    writeProgramFile("HAND-M.CUR", iconFile(2, 5, 7));
    // The hotspot given to iconFile comes through as 5 and 7.
    const auto image = load().window.pointerImage();
    ASSERT_TRUE(image.has_value());
    EXPECT_TRUE(image->cursor);
    EXPECT_EQ(image->hotX, 5);
    EXPECT_EQ(image->hotY, 7);
}

TEST_F(Form1StartUpTest, aFolderNamedLikeTheCursorFileIsReportedAndStartUpGoesOn) {
    // A directory in place of the cursor file is reported the same way as a bad file.
    fs::create_directories(program / "HAND-M.CUR");
    SimForm1& f = load();
    EXPECT_EQ(reportsAt(), std::vector<std::string>{"118"});
    EXPECT_FALSE(f.window.pointerImage().has_value());
    EXPECT_FALSE(form->loading());
}

TEST_F(Form1StartUpTest, theSkinIsAppliedWhenItsFileIsThereAndItsFailuresAreReportedAtTheirStep) {
    // Without the file the component is never called and the window keeps its colours.
    SimForm1& plain = load();
    EXPECT_TRUE(skin.calls().empty());
    EXPECT_FALSE(plain.window.skin().backColor().has_value());

    // The skin file sits in a subfolder, which writeProgramFile creates.
    writeProgramFile("x/o.cjs", "QPushButton { color: navy; }");
    SimForm1& skinned = load();
    ASSERT_FALSE(skin.calls().empty());
    // The first call loads the skin from its full path under the program folder.
    EXPECT_EQ(skin.calls().front(), "LoadSkin(" + program.string() + "/x/o.cjs" + ",)");
    // The window and its frames, labels and check boxes take the button face
    // for the skin to colour; the other controls keep their own.
    EXPECT_EQ(skinned.window.skin().backColor(), platform::kButtonFaceColor);
    int coloured = 0;
    for (const auto& control : skinned.window.skin().controls()) {
        const bool takes = control.kind != platform::ControlKind::Other;
        EXPECT_EQ(control.backColor.has_value(), takes);
        coloured += takes ? 1 : 0;
    }
    EXPECT_EQ(coloured, 4 + 8 + 2);  // Frame1, 2, 3, 6; eight labels; Check3 and Check8
    EXPECT_TRUE(rig.boxes.shown().empty());

    // The skin component now fails at LoadSkin: the failure is reported at statement 106 and the
    // later steps still run.
    skin.failAt("LoadSkin");
    SimForm1& failed = load();
    EXPECT_EQ(reportsAt(), std::vector<std::string>{"106"});
    EXPECT_FALSE(form->loading());
    EXPECT_EQ(failed.window.caption(), "Sonivell");
    ASSERT_NE(trayIcon(), nullptr);  // the steps after it ran
}

}  // namespace
