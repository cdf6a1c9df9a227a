#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

#include <filesystem>
#include <memory>

#include "capture/WaveInRecorder.h"
#include "encoder/EncoderWAV.h"
#include "monitor/MonitoringController.h"
#include "monitor/SimPlatformRig.h"
#include "monitor/WavReader.h"
#include "ui/FileSettingsStore.h"
#include "ui/Form1.h"

using namespace sonivell;
using namespace sonivell::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// One QApplication for the whole run, on the offscreen platform.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "ui_form1_tests";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

struct Form1Test : ::testing::Test {
    SimPlatformRig rig;
    fs::path home;
    std::unique_ptr<Form1> form;

    void SetUp() override {
        home = rig.folder / "home";
        fs::create_directories(home / "Desktop");
        rig.specialFolders.setPath(platform::CSIDL_DESKTOP, (home / "Desktop").string());
    }
    void TearDown() override { form.reset(); }

    Form1Services services(SettingsStore& settings) {
        return Form1Services{rig.loop,          rig.loop,      rig.loop,         rig.boxes,     rig.log,
                             rig.fileSystem,    settings,      rig.appTitle,     rig.capture(), rig.files,
                             rig.streams,       rig.formatChooser, rig.folderDialog, rig.specialFolders};
    }
    Form1& load(SettingsStore& settings) {
        form = std::make_unique<Form1>(services(settings));
        form->Form_Load();
        return *form;
    }
    Form1& load() { return load(rig.settings); }
    std::string recordingsFolder() const { return rig.folder.string() + "/"; }
};

// ---- Start-up ----

TEST_F(Form1Test, aFirstRunShowsTheDesktopFolderTheDefaultThresholdAndStoresOnlyTheFolder) {
    Form1& f = load();
    const std::string desktop = (home / "Desktop").string() + "/";
    EXPECT_EQ(f.Text1->text().toStdString(), desktop);
    EXPECT_EQ(f.Slider2->value(), 11000);
    EXPECT_EQ(f.PushButton1->text(), "Start Monitoring");
    EXPECT_FALSE(f.controller().Timer1().enabled());
    EXPECT_EQ(f.ProgressBar1->minimum(), 0);
    EXPECT_EQ(f.ProgressBar1->maximum(), 1024);
    EXPECT_NE(f.controller().clsRecorder(), nullptr);
    EXPECT_NE(f.controller().clsEncoder(), nullptr);
    EXPECT_FALSE(f.loading());
    EXPECT_EQ(rig.settings.writes(), (std::vector<std::pair<std::string, std::string>>{{"Text1", desktop}}));
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1Test, withoutADesktopFolderTheBoxStaysEmptyUnlessAFolderWasStored) {
    rig.specialFolders.remove(platform::CSIDL_DESKTOP);
    Form1& f = load();
    EXPECT_EQ(f.Text1->text(), "");
    EXPECT_TRUE(rig.settings.writes().empty());
    ASSERT_EQ(rig.boxes.shown().size(), 1u);
    EXPECT_NE(rig.boxes.shown()[0].text.find("Form_Load at line 138"), std::string::npos);
    EXPECT_EQ(f.ProgressBar1->maximum(), 1024);

    rig.boxes.clear();
    rig.settings.set("Text1", recordingsFolder());
    EXPECT_EQ(load().Text1->text().toStdString(), recordingsFolder());
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1Test, storedValuesAreRestored) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("Sound Level", "300");
    Form1& f = load();
    EXPECT_EQ(f.Text1->text().toStdString(), recordingsFolder());
    EXPECT_EQ(f.Slider2->value(), 300);
    // Restoring the slider is not a scroll: nothing is written back.
    for (const auto& [key, value] : rig.settings.writes()) EXPECT_NE(key, "Sound Level");
}

TEST_F(Form1Test, aSoundLevelThatIsNotAValidNumberIsReportedAndStartUpCompletes) {
    struct Case {
        std::string stored;
        std::int32_t slider;  // 12000 = the slider's initial value, kept after a report
        bool reported;
    };
    const std::vector<Case> cases = {
        {"abc", 12000, true},   {"70000", 12000, true}, {"-1", 12000, true},      {"12.5", 12000, true},
        {"", 12000, true},      {"99999999999", 12000, true}, {" 500 ", 500, false}, {"0", 0, false},
        {"65535", 65535, false}, {"+42", 42, false},
    };
    for (const auto& c : cases) {
        rig.boxes.clear();
        rig.settings.set("Sound Level", c.stored);
        Form1& f = load();
        EXPECT_EQ(f.Slider2->value(), c.slider) << c.stored;
        ASSERT_EQ(rig.boxes.shown().size(), c.reported ? 1u : 0u) << c.stored;
        if (c.reported) {
            const auto& box = rig.boxes.shown()[0];
            EXPECT_EQ(box.caption, "Application Error");
            EXPECT_NE(box.text.find("\r\nin Sonivell2021/08/31.Form1.Form_Load at line 140\r\r"), std::string::npos)
                << box.text;
        }
        EXPECT_EQ(f.ProgressBar1->maximum(), 1024);  // the last steps ran
        EXPECT_FALSE(f.loading());
    }
}

TEST_F(Form1Test, aSavedStateOfOnResumesMonitoringAndAnythingElseLeavesItIdle) {
    struct Case {
        std::string state;
        bool monitoring;
    };
    for (const auto& c : {Case{"On", true}, Case{"Off", false}, Case{"on", false}, Case{"ON", false}, Case{"", false}}) {
        rig.settings.set("Text1", recordingsFolder());
        rig.settings.set("StartStopState", c.state);
        Form1& f = load();
        EXPECT_EQ(f.controller().clsRecorder()->IsRecording(), c.monitoring) << c.state;
        EXPECT_EQ(f.PushButton1->text(), c.monitoring ? "Stop Monitoring" : "Start Monitoring") << c.state;
        EXPECT_EQ(f.controller().Timer1().enabled(), c.monitoring) << c.state;
        form.reset();
    }
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1Test, resumingIntoAMissingFolderShowsTheFolderMessageAndStaysIdle) {
    rig.settings.set("Text1", (rig.folder / "gone").string() + "/");
    rig.settings.set("StartStopState", "On");
    Form1& f = load();
    EXPECT_EQ(rig.messages(), std::vector<std::string>{"Folder does not exist. Please select another folder."});
    EXPECT_EQ(f.PushButton1->text(), "Start Monitoring");
    EXPECT_EQ(f.ProgressBar1->maximum(), 1024);
}

// ---- The controls ----

TEST_F(Form1Test, everyChangeOfTheFolderTextIsStored) {
    Form1& f = load();
    f.Text1->clear();
    for (const char ch : std::string("/out")) f.Text1->insert(QString(QChar(ch)));
    const auto& writes = rig.settings.writes();
    ASSERT_GE(writes.size(), 5u);
    EXPECT_EQ(writes[writes.size() - 4].second, "/");
    EXPECT_EQ(writes.back(), (std::pair<std::string, std::string>{"Text1", "/out"}));
}

TEST_F(Form1Test, movingTheThresholdStoresItAndTheNextTickUsesIt) {
    Form1& f = load();
    f.Slider2->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(rig.settings.get("Sound Level"), "11001");
    f.Slider2->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(rig.settings.get("Sound Level"), "65535");
}

TEST_F(Form1Test, aSettingThatCannotBeStoredIsLoggedAndTheWindowGoesOn) {
    Form1& f = load();
    rig.settings.failWrites(true);
    f.Text1->setText("/somewhere/");
    f.Slider2->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(rig.log.errors().size(), 2u);
    EXPECT_EQ(f.Text1->text(), "/somewhere/");
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1Test, aConfigurationFolderThatCannotBeWrittenDoesNotStopTheProgram) {
    std::ofstream(rig.folder / "blocked") << "not a folder";
    FileSettingsStore settings((rig.folder / "blocked").string(), &rig.log);
    Form1& f = load(settings);
    EXPECT_FALSE(f.loading());
    f.Text1->setText(QString::fromStdString(recordingsFolder()));
    f.PushButton1->click();
    // The toggle reports the failed "On" and goes on: monitoring runs.
    EXPECT_EQ(f.PushButton1->text(), "Stop Monitoring");
    ASSERT_EQ(rig.boxes.shown().size(), 1u);
    EXPECT_NE(rig.boxes.shown()[0].text.find("PushButton1_Click at line 114"), std::string::npos);
    form->close();
    EXPECT_TRUE(form->unloaded());
}

TEST_F(Form1Test, theLayoutFollowsTheDesignAndTheLevelBarIsInView) {
    Form1& f = load();
    EXPECT_EQ(f.PushButton1->geometry(), QRect(8, 8, 520, 27));
    EXPECT_EQ(f.Frame1->title(), "Sound Level To Trigger Start Recording");
    EXPECT_EQ(f.Frame1->geometry(), QRect(8, 164, 520, 55));
    EXPECT_EQ(f.Slider2->geometry(), QRect(8, 20, 497, 25));
    EXPECT_EQ(f.Frame3->title(), "Save Results To This Folder");
    EXPECT_EQ(f.Text1->geometry(), QRect(16, 20, 441, 23));
    EXPECT_EQ(f.ProgressBar1->geometry(), QRect(8, 342, 520, 27));
    EXPECT_TRUE(f.rect().contains(f.ProgressBar1->geometry()));
    EXPECT_EQ(f.windowTitle(), "Sonivell");
    EXPECT_EQ(f.palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(f.font().bold());
    EXPECT_DOUBLE_EQ(f.font().pointSizeF(), 9.0);
    EXPECT_DOUBLE_EQ(f.PushButton1->font().pointSizeF(), 11.25);
    EXPECT_EQ(f.Slider2->minimum(), 0);
    EXPECT_EQ(f.Slider2->maximum(), 65535);
    EXPECT_EQ(f.Slider2->pageStep(), 5);
}

// ---- Recording through the window ----

TEST_F(Form1Test, aRestartResumesMonitoringAndRecordsSound) {
    rig.settings.set("Text1", rig.folder.string());  // no trailing '/': still inside the folder
    rig.settings.set("StartStopState", "On");
    rig.play(SoundScript{{{0.5, 1.0}}});
    Form1& f = load();
    rig.run(1s);
    EXPECT_GT(f.ProgressBar1->value(), 1000);  // the level bar follows the sound
    rig.run(7s);
    ASSERT_EQ(rig.recordings().size(), 1u);
    EXPECT_TRUE(readWav((rig.folder / rig.recordings()[0]).string()).headerValid);
    EXPECT_EQ(f.ProgressBar1->value(), 1);
}

// ---- Closing ----

TEST_F(Form1Test, closingWhileRecordingStopsStoresOffAndCompletesTheFile) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.play(SoundScript{{{0.0, 1000.0}}});
    Form1& f = load();
    rig.run(2s);
    ASSERT_TRUE(f.controller().blnRecording());
    f.close();
    EXPECT_TRUE(f.unloaded());
    EXPECT_EQ(rig.settings.get("StartStopState"), "Off");
    EXPECT_EQ(f.PushButton1->text(), "Start Monitoring");
    EXPECT_EQ(f.controller().clsRecorder(), nullptr);
    EXPECT_EQ(f.controller().clsEncoder(), nullptr);
    EXPECT_EQ(rig.files.openFiles(), 0u);
    ASSERT_EQ(rig.recordings().size(), 1u);
    EXPECT_TRUE(readWav((rig.folder / rig.recordings()[0]).string()).headerValid);
    f.Form_QueryUnload();  // a second request does nothing
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1Test, closingWhileTheFolderIsGoneStillStopsAndCompletesTheFile) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.play(SoundScript{{{0.0, 1000.0}}});
    Form1& f = load();
    rig.run(2s);
    ASSERT_TRUE(f.controller().blnRecording());
    f.Text1->setText(QString::fromStdString((rig.folder / "elsewhere").string()));
    f.close();
    EXPECT_EQ(rig.settings.get("StartStopState"), "Off");
    EXPECT_EQ(rig.files.openFiles(), 0u);
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1Test, aCloseRequestWhileAMessageIsOpenCompletesTheFile) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.play(SoundScript{{{0.0, 1000.0}}});
    rig.files.setDiskLimit(46 + 8 * 10240);
    Form1* f = nullptr;
    // As a signal arriving while the write-error box is open would.
    rig.boxes.setWhileOpen([&] {
        if (f != nullptr) f->Form_QueryUnload();
    });
    f = &load();
    rig.run(3s);
    EXPECT_TRUE(f->unloaded());
    EXPECT_EQ(rig.files.openFiles(), 0u);
    ASSERT_EQ(rig.recordings().size(), 1u);
    EXPECT_TRUE(readWav((rig.folder / rig.recordings()[0]).string()).headerValid);
}

}  // namespace
