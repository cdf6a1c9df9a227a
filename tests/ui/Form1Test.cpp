// The main window over the simulated platform, with Qt offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

#include <filesystem>
#include <fstream>
#include <memory>

#include "capture/WaveInRecorder.h"
#include "desktop/cSysTray.h"
#include "encoder/EncoderWAV.h"
#include "monitor/MonitoringController.h"
#include "support/SimPlatformRig.h"
#include "support/WavReader.h"
#include "platform/linux/QtSkinFramework.h"
#include "platform/linux/QtSkinnableWindow.h"
#include "platform/linux/XdgUserFolders.h"
#include "platform/sim/SimInstanceLock.h"
#include "platform/sim/SimMixer.h"
#include "platform/sim/SimAutostart.h"
#include "platform/sim/SimSkinFramework.h"
#include "platform/sim/SimTrayIcon.h"
#include "platform/linux/FileSettingsStore.h"
#include "ui/Form1.h"

using namespace sonivell;
using namespace sonivell::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using platform::UInt;
using Pointer = Form1::MousePointerShape;

namespace {

// One QApplication for the whole run, on the offscreen platform.
class QtEnvironment : public ::testing::Environment {
public:
    // argc and argv are static because QApplication keeps references to them for its whole life.
    // The offscreen platform is set only when QT_QPA_PLATFORM is empty, so a value given from
    // outside wins.
    void SetUp() override {
        static int argc = 1;
        static char name[] = "ui_form1_tests";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    // Destroys the one QApplication after every test has run.
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};
// gtest takes ownership of the environment. The pointer is kept only so the registration runs
// during static initialisation.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

using Writes = std::vector<std::pair<std::string, std::string>>;

// A sound card as the mixer shows it: the recording destination with its
// source lines, a volume on each and a selector (none switched on).
struct Card {
    // Mixer ids as buildCard returns them: the recording destination, the selector (0 when the
    // card has none), and one volume control per line in line order.
    UInt recording = 0;
    UInt mux = 0;
    std::vector<UInt> volumes;
};
// The playback destination is added first so the recording one is not the first listed. Line
// volumes start at 1000 and rise by 1000, so "Microphone" gets 1000, "Line In" 2000 and "CD Audio"
// 3000.
Card buildCard(platform::sim::SimMixer::Device& device, const std::vector<std::string>& lines, bool selector = true) {
    Card card;
    device.addDestination(4, "Volume Control");  // playback, listed first
    card.recording = device.addDestination(platform::MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Recording Control");
    UInt volume = 1000;
    for (const std::string& name : lines) {
        const UInt s = device.addSource(card.recording, name, platform::MIXERLINE_COMPONENTTYPE_SRC_LINE);
        card.volumes.push_back(device.addVolume(card.recording, s, volume));
        volume += 1000;
    }
    if (selector) card.mux = device.addMux(card.recording);
    return card;
}

// A cursor (or icon) file: one 32 x 32 image of 32-bit pixels.
std::string iconFile(std::uint16_t type, std::uint16_t hotX, std::uint16_t hotY) {
    // Every value is written little-endian: u16 puts the low byte first, and u32 puts the low half
    // first. type is 2 for the cursor cases and 1 for the icon case, and the hot spot given here
    // is read back from the loaded cursor.
    std::string data;
    auto u8 = [&](unsigned v) { data.push_back(static_cast<char>(v & 0xFF)); };
    auto u16 = [&](unsigned v) { u8(v); u8(v >> 8); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF); u16(v >> 16); };
    constexpr unsigned kPixels = 32 * 32 * 4;
    constexpr unsigned kMask = 32 * 4;
    u16(0); u16(type); u16(1);                                   // directory
    u8(32); u8(32); u8(0); u8(0); u16(hotX); u16(hotY);          // entry
    u32(40 + kPixels + kMask); u32(22);
    u32(40); u32(32); u32(64); u16(1); u16(32); u32(0); u32(kPixels + kMask); u32(0); u32(0); u32(0); u32(0);
    // Each pixel is written as the bytes C0 40 10 FF. The cursor check reads the colour back as
    // (0x10, 0x40, 0xC0), the first three bytes in reverse order.
    for (unsigned i = 0; i < 32 * 32; ++i) { u8(0xC0); u8(0x40); u8(0x10); u8(0xFF); }  // opaque blue
    for (unsigned i = 0; i < kMask; ++i) u8(0);
    return data;
}

// The fixture owns every simulated part the window is built over. skinFramework picks the
// simulated or the Qt skin component for the next load, and programEnds counts calls of the
// end-program callback.
struct Form1Test : ::testing::Test {
    SimPlatformRig rig;
    platform::sim::SimMixer mixer;
    platform::sim::SimInstanceLock instanceLock;
    platform::sim::SimTrayIcon tray{rig.loop};
    platform::sim::SimAutostart autostart;
    platform::sim::SimSkinFramework skin;
    platform::linux_::QtSkinFramework qtSkin;
    platform::SkinFramework* skinFramework = &skin;
    fs::path home;
    fs::path program;  // the program's folder
    int programEnds = 0;
    std::unique_ptr<Form1> form;

    // The Desktop folder inside the rig's folder becomes the CSIDL_DESKTOP path, and the program
    // folder is where the cursor and skin files are looked for.
    void SetUp() override {
        home = rig.folder / "home";
        fs::create_directories(home / "Desktop");
        rig.specialFolders.setPath(platform::CSIDL_DESKTOP, (home / "Desktop").string());
        program = rig.folder / "program";
        fs::create_directories(program);
        rig.fileSystem.setProgramFolder(program.string());
    }
    // Clears the application-wide style sheet so a skin applied in one test does not reach the
    // next.
    void TearDown() override {
        form.reset();
        qApp->setStyleSheet(QString());  // a skin reaches the whole application
    }

    Form1Services services(SettingsStore& settings) {
        // The rig's event loop serves as clock, timers and loop at once. The last callback counts
        // program ends instead of ending the process.
        return Form1Services{rig.loop,
                             rig.loop,
                             rig.loop,
                             rig.boxes,
                             rig.log,
                             rig.fileSystem,
                             settings,
                             rig.appTitle,
                             CaptureServices{rig.waveIn, rig.windows, rig.loop, rig.boxes, rig.log, &mixer},
                             rig.files,
                             rig.streams,
                             rig.formatChooser,
                             rig.folderDialog,
                             rig.specialFolders,
                             instanceLock,
                             tray,
                             autostart,
                             *skinFramework,
                             [](QWidget& w) { return std::make_unique<platform::linux_::QtSkinnableWindow>(&w); },
                             [this] { ++programEnds; }};
    }
    Form1& load(SettingsStore& settings) {
        // The previous window is destroyed before the next is built, so two never exist at once.
        // Form_Load runs here, while ShowAfterLoad is left to each test.
        form.reset();
        form = std::make_unique<Form1>(services(settings));
        form->Form_Load();
        return *form;
    }
    Form1& load() { return load(rig.settings); }
    // The rig's folder with a trailing '/', the form the folder box shows.
    std::string recordingsFolder() const { return rig.folder.string() + "/"; }

    // Two sound cards: "Sim Card" (four lines) and "USB Microphone" (two).
    std::vector<Card> twoCards() {
        // The wave-in device order matches the mixer device indices 0 and 1 that buildCard
        // receives.
        rig.waveIn.setDevices({"Sim Card", "USB Microphone"});
        return {buildCard(mixer.addDevice(0), {"Microphone", "Line In", "CD Audio", "Stereo Mix"}),
                buildCard(mixer.addDevice(1), {"Mic", "Front Mic"})};
    }
    // Switches the card's selector to line `line` (the engine's own choice).
    void selectLine(UInt device, const Card& card, std::size_t line) {
        auto& items = mixer.device(device).values(card.mux);
        std::fill(items.begin(), items.end(), 0u);
        items[items.size() - 1 - line] = 1;
    }

    const platform::sim::SimTrayIcon::Icon* trayIcon() { return tray.icon(); }
    // The balloons the window asked for.
    std::vector<platform::sim::SimTrayIcon::Call> balloons() const { return tray.balloons(); }
    // Whether the logon entry exists, for the machine or the user.
    bool startsAtLogon(platform::Autostart::Scope scope) { return autostart.entry(scope, "sonivell").has_value(); }
    // The user double-clicks the tray icon with a button (1 left, 2 right).
    void doubleClickTray(int button) {
        using Tray = platform::TrayIcon;
        ASSERT_TRUE(tray.activate({Tray::MouseAction::DoubleClick, button == 1 ? Tray::Button::Left : Tray::Button::Right}));
        rig.loop.processPendingEvents();
    }
    // The desktop minimises the window (its title bar button): only the state changes.
    static void minimise(Form1& f) { f.setWindowState(f.windowState() | Qt::WindowMinimized); }
    std::vector<std::string> reportsAt() const {
        std::vector<std::string> lines;
        for (const auto& box : rig.boxes.shown()) {
            const auto at = box.text.find(" at line ");
            if (box.caption == "Application Error" && at != std::string::npos) {
                lines.push_back(box.text.substr(at + 9, 3));
            }
        }
        return lines;
    }
    void writeProgramFile(const std::string& name, const std::string& contents) {
        // Parent folders are made first, so "x/o.cjs" gets its x folder.
        fs::create_directories((program / name).parent_path());
        std::ofstream(program / name, std::ios::binary) << contents;
    }
};

// ---- Start-up ----

TEST_F(Form1Test, aFirstRunShowsTheDesktopFolderTheDefaultThresholdAndStoresOnlyTheFolder) {
    // On a first run only the folder box is stored. The threshold shows 11000, no device is
    // selected, and the window stays hidden until ShowAfterLoad.
    twoCards();
    Form1& f = load();
    const std::string desktop = (home / "Desktop").string() + "/";
    EXPECT_EQ(f.Text1->text().toStdString(), desktop);
    EXPECT_EQ(f.Slider2->value(), 11000);
    EXPECT_EQ(f.cboDev->count(), 2);
    EXPECT_EQ(f.cboDev->currentIndex(), -1);  // no device
    EXPECT_EQ(f.cboRecLine->count(), 0);
    EXPECT_EQ(f.PushButton1->text(), "Start Monitoring");
    EXPECT_FALSE(f.Check3->isChecked());
    EXPECT_FALSE(f.Check8->isChecked());
    EXPECT_FALSE(f.Check8->isHidden());
    EXPECT_EQ(f.lblVolPer->text(), "0%");
    EXPECT_FALSE(f.controller().Timer1().enabled());
    EXPECT_EQ(f.ProgressBar1->minimum(), 0);
    EXPECT_EQ(f.ProgressBar1->maximum(), 1024);
    EXPECT_NE(f.controller().clsRecorder(), nullptr);
    EXPECT_NE(f.controller().clsEncoder(), nullptr);
    EXPECT_FALSE(f.loading());
    EXPECT_EQ(rig.settings.writes(), (Writes{{"Text1", desktop}}));
    EXPECT_TRUE(rig.boxes.shown().empty());
    EXPECT_TRUE(autostart.calls().empty());
    // Caption, title, icon and the tray icon with its tip, from start-up on.
    EXPECT_EQ(f.windowTitle(), "Sonivell");
    EXPECT_EQ(rig.appTitle.text(), "Sonivell");
    EXPECT_FALSE(f.windowIcon().isNull());
    ASSERT_NE(trayIcon(), nullptr);
    EXPECT_EQ(trayIcon()->tip, "Sonivell");
    EXPECT_EQ(trayIcon()->picture, platform::sim::SimTrayIcon::kProgramIconHandle);
    EXPECT_FALSE(f.isVisible());  // until the desktop shows it
    f.ShowAfterLoad();
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(balloons().empty());
}

TEST_F(Form1Test, aSecondInstanceEndsAtOnceAndChangesNothing) {
    // A running instance makes the load end at once. Even stored "On" values then start nothing,
    // write nothing and show nothing.
    twoCards();
    instanceLock.otherInstanceRunning = true;
    rig.settings.set("StartStopState", "On");
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("Minimized", "On");
    Form1& f = load();
    EXPECT_TRUE(f.endedAtStart());
    EXPECT_TRUE(rig.settings.writes().empty());
    EXPECT_TRUE(rig.boxes.shown().empty());
    EXPECT_TRUE(tray.calls().empty());
    EXPECT_EQ(f.controller().clsRecorder(), nullptr);
    EXPECT_TRUE(mixer.calls().empty());
    EXPECT_TRUE(skin.calls().empty());
    f.ShowAfterLoad();
    EXPECT_FALSE(f.isVisible());
}

TEST_F(Form1Test, withoutADesktopFolderTheBoxStaysEmptyUnlessAFolderWasStored) {
    // Without a desktop folder, Form_Load reports the failure and leaves the box empty. The second
    // load shows that a stored folder needs no desktop folder and brings no report.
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

// The desktop folder as the real program finds it, from the user's folders.
TEST_F(Form1Test, aMissingDesktopFolderGivesTheHomeFolderOnTheFirstStart) {
    // Runs the real XdgUserFolders against a HOME and XDG_CONFIG_HOME made for each case. For
    // example, the named folder case has a Desktop folder, but user-dirs.dirs points elsewhere, so
    // the home folder itself is shown.
    struct Case {
        const char* what;
        const char* userDirs;  // $XDG_CONFIG_HOME/user-dirs.dirs; nullptr: none
        bool makeDesktop;
        std::string expected;  // relative to the home folder
    };
    const std::vector<Case> cases = {
        {"a desktop folder", nullptr, true, "Desktop/"},
        {"no desktop folder", nullptr, false, ""},
        {"a named desktop folder that is missing", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", true, ""},
        {"a damaged user-dirs file", "\x01\xff garbage = \" \n", true, "Desktop/"},
    };
    // Both variables are saved so the loop's changes can be undone after it.
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    platform::linux_::XdgUserFolders userFolders;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path user = rig.folder / "users" / c.what;
        fs::create_directories(user / "config");
        if (c.makeDesktop) fs::create_directories(user / "Desktop");
        if (c.userDirs) std::ofstream(user / "config" / "user-dirs.dirs") << c.userDirs;
        qputenv("HOME", QByteArray::fromStdString(user.string()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((user / "config").string()));
        MemorySettingsStore settings;
        Form1Services s = services(settings);
        form.reset();
        // The same services as the fixture's, but with the real user folders in place of the rig's
        // special folders.
        form = std::make_unique<Form1>(Form1Services{s.clock, s.timers, s.loop, s.boxes, s.log, s.fileSystem, s.settings,
                                                     s.appTitle, s.capture, s.files, s.streams, s.formatChooser,
                                                     s.folderDialog, userFolders, s.instanceLock, s.trayIcon,
                                                     s.autostart, s.skinFramework, s.skinnableWindow,
                                                     s.endProgram});
        form->Form_Load();
        const std::string folder = user.string() + "/" + c.expected;
        EXPECT_EQ(form->Text1->text().toStdString(), folder);
        EXPECT_EQ(settings.writes(), (Writes{{"Text1", folder}}));
        EXPECT_TRUE(rig.boxes.shown().empty());
    }
    qputenv("HOME", savedHome);
    // A null value means the variable was unset before, so it is unset again rather than set to
    // empty.
    if (savedConfig.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", savedConfig);
    }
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
    // Each stored text, the slider value that must follow, and whether a report box is expected.
    struct Case {
        std::string stored;
        std::int32_t slider;  // 12000 = the slider's initial value, kept after a report
        bool reported;
    };
    // Values outside 0 to 65535 and non-numbers are reported, and the slider keeps its initial
    // 12000. Taken values are rounded half to even: "12.5" gives 12, "13.5" gives 14, "11000.51"
    // gives 11001, and "-0.4" rounds to 0, so it is accepted.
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
        rig.boxes.clear();
        rig.settings.set("Sound Level", c.stored);
        Form1& f = load();
        EXPECT_EQ(f.Slider2->value(), c.slider) << c.stored;
        ASSERT_EQ(rig.boxes.shown().size(), c.reported ? 1u : 0u) << c.stored;
        if (c.reported) {
            const auto& box = rig.boxes.shown()[0];
            EXPECT_EQ(box.caption, "Application Error");
            // The report names the routine and step where the conversion failed.
            EXPECT_NE(box.text.find("\r\nin Sonivell2021/08/31.Form1.Form_Load at line 140\r\r"), std::string::npos)
                << box.text;
        }
        EXPECT_EQ(f.ProgressBar1->maximum(), 1024);  // the last steps ran
        EXPECT_FALSE(f.loading());
    }
}

TEST_F(Form1Test, onlyTheExactWordOnCountsAsOn) {
    struct Case {
        std::string stored;
        bool on;
    };
    // Only the exact "On" starts monitoring and ticks the logon box. Lower case, upper case, empty
    // text and a leading space all count as off.
    for (const auto& c : {Case{"On", true}, Case{"Off", false}, Case{"on", false}, Case{"ON", false},
                          Case{"", false}, Case{" On", false}}) {
        rig.settings.set("Text1", recordingsFolder());
        rig.settings.set("StartStopState", c.stored);
        rig.settings.set("Windows Startup", c.stored);
        const std::size_t writesBefore = rig.settings.writes().size();
        Form1& f = load();
        EXPECT_EQ(f.controller().clsRecorder()->IsRecording(), c.on) << c.stored;
        EXPECT_EQ(f.PushButton1->text(), c.on ? "Stop Monitoring" : "Start Monitoring") << c.stored;
        EXPECT_EQ(f.controller().Timer1().enabled(), c.on) << c.stored;
        EXPECT_EQ(f.Check3->isChecked(), c.on) << c.stored;
        // Restoring the logon option neither writes nor registers, and
        // leaves "Start in system tray" visible.
        EXPECT_FALSE(f.Check8->isHidden()) << c.stored;
        // Only the writes made by this load are checked, since the earlier cases' writes stay in
        // the log.
        for (std::size_t i = writesBefore; i < rig.settings.writes().size(); ++i) {
            EXPECT_NE(rig.settings.writes()[i].first, "Windows Startup") << c.stored;
        }
        EXPECT_TRUE(autostart.calls().empty()) << c.stored;
        form.reset();
    }
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1Test, resumingIntoAMissingFolderShowsTheFolderMessageAndStaysIdle) {
    // A stored "On" with a folder that does not exist shows the folder message and leaves
    // monitoring off.
    rig.settings.set("Text1", (rig.folder / "gone").string() + "/");
    rig.settings.set("StartStopState", "On");
    Form1& f = load();
    EXPECT_EQ(rig.messages(), std::vector<std::string>{"Folder does not exist. Please select another folder."});
    EXPECT_EQ(f.PushButton1->text(), "Start Monitoring");
    EXPECT_EQ(f.ProgressBar1->maximum(), 1024);
}

// ---- Bad input ----

TEST_F(Form1Test, everySettingHoldingGarbageStillCompletesStartUpWithOneReport) {
    twoCards();
    // The first value holds a NUL, so its length is given to keep all 12 bytes. The others are a
    // long text, a trailing newline, and text that is not valid UTF-8.
    const std::vector<std::string> garbage = {
        std::string("\xff\xfe\0\x01 binary\x7f", 12), std::string(10000, 'x'), "On\n", "null", "\\\\=#;[Sonivell]",
        "\xc3\x28 not UTF-8",
    };
    for (const std::string& value : garbage) {
        SCOPED_TRACE(::testing::PrintToString(value.substr(0, 20)));
        rig.boxes.clear();
        for (const char* key : {"Device", "Line", "Sound Level", "Text1", "StartStopState", "Windows Startup",
                                "Minimized", "LastFolder", "LastFolderDot"}) {
            rig.settings.set(key, value);
        }
        Form1& f = load();
        EXPECT_FALSE(f.loading());
        EXPECT_EQ(f.ProgressBar1->maximum(), 1024);
        // Of every key holding garbage, only the sound level is reported. The device and line
        // names are simply not found, and the folder is taken as text.
        EXPECT_EQ(reportsAt(), std::vector<std::string>{"140"});  // only the number cannot be taken
        EXPECT_EQ(rig.boxes.shown().size(), 1u);
        EXPECT_EQ(f.Slider2->value(), Form1::kSlider2Initial);
        EXPECT_EQ(f.cboDev->currentIndex(), -1);
        EXPECT_EQ(f.cboRecLine->count(), 0);
        EXPECT_EQ(f.PushButton1->text(), "Start Monitoring");
        EXPECT_FALSE(f.Check3->isChecked());
        EXPECT_FALSE(f.Check8->isChecked());
        EXPECT_EQ(rig.settings.get("Device"), value);  // left as it was
        // The folder is taken as text; the toggle then refuses it.
        f.PushButton1->click();
        EXPECT_EQ(rig.messages().back(), "Folder does not exist. Please select another folder.");
        f.ShowAfterLoad();
        EXPECT_TRUE(f.isVisible());
        f.close();
        EXPECT_TRUE(f.unloaded());
    }
}

TEST_F(Form1Test, aCursorFileIsTheCustomPointerAndAFileThatIsNoCursorIsReportedAtItsStep) {
    struct Case {
        const char* what;
        std::optional<std::string> contents;  // nullopt: no file
        bool loads;
        bool reported;
    };
    // A real cursor cut to 200 bytes, so its header promises more image data than there is.
    std::string truncated = iconFile(2, 5, 7);
    truncated.resize(200);
    // The PNG signature followed by 64 zero bytes: a picture, but no cursor or icon file.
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
    // A missing file loads no pointer and is not reported. Every file that is there but is not a
    // cursor is reported at the cursor step, and start-up still finishes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rig.boxes.clear();
        fs::remove(program / "HAND-M.CUR");
        if (c.contents) writeProgramFile("HAND-M.CUR", *c.contents);
        Form1& f = load();
        EXPECT_EQ(f.MouseIcon().has_value(), c.loads);
        EXPECT_EQ(reportsAt(), c.reported ? std::vector<std::string>{"118"} : std::vector<std::string>{});
        EXPECT_FALSE(f.loading());
        EXPECT_EQ(f.ProgressBar1->maximum(), 1024);
    }
    writeProgramFile("HAND-M.CUR", iconFile(2, 5, 7));
    // Checks the loaded cursor itself: the hot spot from the file, a 32 x 32 picture, and the
    // colour of its pixels.
    const QCursor cursor = *load().MouseIcon();
    EXPECT_EQ(cursor.hotSpot(), QPoint(5, 7));
    EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32));
    EXPECT_EQ(cursor.pixmap().toImage().pixelColor(16, 16), QColor(0x10, 0x40, 0xC0));
}

TEST_F(Form1Test, aFolderNamedLikeTheCursorFileIsReportedAndStartUpGoesOn) {
    // A folder under the cursor file's name fails the same step as an unreadable file.
    fs::create_directories(program / "HAND-M.CUR");
    Form1& f = load();
    EXPECT_EQ(reportsAt(), std::vector<std::string>{"118"});
    EXPECT_FALSE(f.MouseIcon().has_value());
    EXPECT_FALSE(f.loading());
}

TEST_F(Form1Test, theSkinIsAppliedWhenItsFileIsThereAndItsFailuresAreReportedAtTheirStep) {
    // Without the file the component is never called and the window stays white.
    Form1& plain = load();
    EXPECT_TRUE(skin.calls().empty());
    EXPECT_EQ(plain.palette().color(QPalette::Window), QColor(Qt::white));

    writeProgramFile("x/o.cjs", "QPushButton { color: navy; }");
    Form1& skinned = load();
    ASSERT_FALSE(skin.calls().empty());
    // The skin is loaded from the program folder's x/o.cjs, with an empty second argument. With
    // it, the simulated skin makes the window colour equal the button colour.
    EXPECT_EQ(skin.calls().front(), "LoadSkin(" + (program / "x/o.cjs").string() + ",)");
    EXPECT_EQ(skinned.palette().color(QPalette::Window), skinned.palette().color(QPalette::Button));
    EXPECT_TRUE(rig.boxes.shown().empty());

    skin.failAt("LoadSkin");
    // A failing LoadSkin is reported at its own step. The steps after it still run, as the title
    // and tray icon show.
    Form1& failed = load();
    EXPECT_EQ(reportsAt(), std::vector<std::string>{"106"});
    EXPECT_FALSE(failed.loading());
    EXPECT_EQ(failed.windowTitle(), "Sonivell");
    ASSERT_NE(trayIcon(), nullptr);  // the steps after it ran
}

TEST_F(Form1Test, aSkinFileThatIsNotAStyleSheetLeavesAWorkingWindowAndNoReport) {
    // The Qt skin component takes each text as an application style sheet. Broken syntax, binary
    // bytes and an empty file all leave a window that paints, toggles monitoring and stores "Off"
    // on closing.
    skinFramework = &qtSkin;
    for (const std::string& contents : {std::string("}}} QWidget { color: ; background: url(\n{{{"),
                                        std::string("\x00\xff\xfe garbage \x01\x02", 14), std::string()}) {
        rig.boxes.clear();
        writeProgramFile("x/o.cjs", contents);
        rig.settings.set("Text1", recordingsFolder());
        Form1& f = load();
        EXPECT_TRUE(rig.boxes.shown().empty());
        EXPECT_FALSE(f.loading());
        EXPECT_EQ(f.ProgressBar1->maximum(), 1024);
        f.ShowAfterLoad();
        EXPECT_FALSE(f.grab().isNull());  // paints with it
        f.PushButton1->click();
        EXPECT_EQ(f.PushButton1->text(), "Stop Monitoring");
        f.close();
        EXPECT_EQ(rig.settings.get("StartStopState"), "Off");
        // Cleared after each case so one broken sheet does not carry into the next.
        qApp->setStyleSheet(QString());
    }
}

// ---- Devices, lines and volume ----

TEST_F(Form1Test, theSavedDeviceAndLineAreRestoredReadingBothBeforeApplyingEither) {
    const auto cards = twoCards();
    // The engine's own choice for "Sim Card" is "Stereo Mix", while the stored line is "Line In".
    selectLine(0, cards[0], 3);  // the engine's line of "Sim Card": "Stereo Mix"
    rig.settings.set("Device", "Sim Card");
    rig.settings.set("Line", "Line In");
    Form1& f = load();
    EXPECT_EQ(f.cboDev->currentText(), "Sim Card");
    ASSERT_EQ(f.cboRecLine->count(), 4);
    EXPECT_EQ(f.cboRecLine->currentText(), "Line In");
    EXPECT_EQ(f.controller().clsRecorder()->SelectedDevice(), 0);
    EXPECT_EQ(f.controller().clsRecorder()->SelectedMixerLine(), 1);
    // The volume is the line's own, read back from the mixer.
    EXPECT_EQ(f.sldVol->value(), 2000);
    EXPECT_EQ(f.lblVolPer->text(), "3%");
    // The device's restore stored the engine's line first; the value read
    // before it is the one restored.
    const Writes expected = {{"Text1", (home / "Desktop").string() + "/"},
                             {"Line", "Stereo Mix"},
                             {"Device", "Sim Card"},
                             {"Line", "Line In"}};
    EXPECT_EQ(rig.settings.writes(), expected);
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1Test, aSavedDeviceThatIsGoneLeavesTheLineListEmptyAndTheStoredNamesAlone) {
    // An unknown stored device selects nothing, fills no lines and leaves both stored names as
    // they were.
    twoCards();
    rig.settings.set("Device", "Headset that was unplugged");
    rig.settings.set("Line", "Mic");
    Form1& f = load();
    EXPECT_EQ(f.cboDev->currentIndex(), -1);
    EXPECT_EQ(f.cboRecLine->count(), 0);
    EXPECT_EQ(f.lblVolPer->text(), "0%");
    EXPECT_EQ(rig.settings.get("Device"), "Headset that was unplugged");
    EXPECT_EQ(rig.settings.get("Line"), "Mic");
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1Test, aSavedLineTheDeviceLacksIsReplacedByTheEnginesLine) {
    const auto cards = twoCards();
    selectLine(1, cards[1], 0);
    rig.settings.set("Device", "USB Microphone");
    rig.settings.set("Line", "Line In");  // a line of the other card
    Form1& f = load();
    EXPECT_EQ(f.cboRecLine->currentText(), "Mic");
    EXPECT_EQ(rig.settings.get("Line"), "Mic");
    EXPECT_EQ(rig.settings.get("Device"), "USB Microphone");
}

TEST_F(Form1Test, aDeviceThatCannotBeSelectedIsToldAndNothingIsStored) {
    twoCards();
    // The device stays in the wave-in list but has no mixer, so selecting it fails with a plain
    // message box.
    mixer.removeDevice(1);  // listed, but its mixer cannot be opened
    rig.settings.set("Device", "USB Microphone");
    rig.settings.set("Line", "Mic");
    Form1& f = load();
    EXPECT_EQ(rig.messages(), std::vector<std::string>{"Couldn't select device!"});
    EXPECT_EQ(rig.boxes.shown()[0].caption, "Sonivell");
    EXPECT_EQ(rig.boxes.shown()[0].icon, platform::MessageIcon::None);
    EXPECT_EQ(f.cboRecLine->count(), 0);
    EXPECT_EQ(rig.settings.get("Device"), "USB Microphone");
    EXPECT_EQ(rig.settings.get("Line"), "Mic");
    EXPECT_FALSE(f.loading());
}

TEST_F(Form1Test, aLineThatCannotBeSelectedIsToldButItsVolumeIsShownAndItsNameStored) {
    rig.waveIn.setDevices({"No Selector"});
    // A card without a selector cannot switch lines. The line is still listed, its volume shown
    // and its name stored.
    buildCard(mixer.addDevice(0), {"Capture"}, /*selector=*/false);
    Form1& f = load();
    rig.boxes.clear();
    // The user picks the device.
    f.cboDev->setFocus();
    // With no current item, Down selects the first device, which is the only one.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(f.cboDev, &down);
    EXPECT_EQ(f.cboDev->currentText(), "No Selector");
    EXPECT_EQ(rig.messages(), std::vector<std::string>{"Couldn't select mixer line!"});
    EXPECT_EQ(f.cboRecLine->currentText(), "Capture");
    EXPECT_EQ(f.sldVol->value(), 1000);
    EXPECT_EQ(f.lblVolPer->text(), "1%");
    EXPECT_EQ(rig.settings.get("Line"), "Capture");
    EXPECT_EQ(rig.settings.get("Device"), "No Selector");
}

TEST_F(Form1Test, theUserPicksADeviceAndALine) {
    const auto cards = twoCards();
    selectLine(1, cards[1], 1);
    Form1& f = load();
    f.cboDev->setCurrentIndex(0);  // keyboard moves from the current item
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(f.cboDev, &down);
    EXPECT_EQ(f.cboDev->currentText(), "USB Microphone");
    EXPECT_EQ(f.cboRecLine->currentText(), "Front Mic");
    EXPECT_EQ(f.sldVol->value(), 2000);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(f.cboRecLine, &up);
    EXPECT_EQ(f.cboRecLine->currentText(), "Mic");
    EXPECT_EQ(f.controller().clsRecorder()->SelectedMixerLine(), 0);
    EXPECT_EQ(f.sldVol->value(), 1000);
    EXPECT_EQ(rig.settings.get("Device"), "USB Microphone");
    EXPECT_EQ(rig.settings.get("Line"), "Mic");
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1Test, theVolumeSliderSetsTheLinesVolumeAndShowsATruncatedPercentage) {
    const auto cards = twoCards();
    selectLine(1, cards[1], 0);
    rig.settings.set("Device", "USB Microphone");
    Form1& f = load();
    struct Case {
        int value;
        const char* shown;
    };
    // The label shows value * 100 / 65535 truncated: 32767 gives 49.999 shown as 49%, 32768 gives
    // 50.0008 shown as 50%, 655 gives 0.9995 shown as 0%, and 656 gives 1.001 shown as 1%.
    for (const auto& c : {Case{32767, "49%"}, Case{32768, "50%"}, Case{0, "0%"}, Case{655, "0%"}, Case{656, "1%"},
                          Case{65535, "100%"}}) {
        f.sldVol->setValue(c.value);  // as the user drags it
        EXPECT_EQ(f.lblVolPer->text(), c.shown) << c.value;
        // The slider sets both channels of the line's volume control to the same value.
        EXPECT_EQ(mixer.device(1).values(cards[1].volumes[0]), (std::vector<UInt>{UInt(c.value), UInt(c.value)}));
    }
    // The volume is not stored; the line's own is read back at the next start.
    for (const auto& [key, value] : rig.settings.writes()) EXPECT_NE(key, "Volume");
    form.reset();
    // The last value set, 65535, stays in the simulated mixer and is read back on the next load.
    EXPECT_EQ(load().sldVol->value(), 65535);
}

// ---- The controls ----

TEST_F(Form1Test, everyChangeOfTheFolderTextIsStored) {
    Form1& f = load();
    f.Text1->clear();
    // After clearing, typing "/out" one character at a time stores "/", "/o", "/ou" and "/out".
    // The fourth write from the end is therefore "/".
    for (const char ch : std::string("/out")) f.Text1->insert(QString(QChar(ch)));
    const auto& writes = rig.settings.writes();
    ASSERT_GE(writes.size(), 5u);
    EXPECT_EQ(writes[writes.size() - 4].second, "/");
    EXPECT_EQ(writes.back(), (std::pair<std::string, std::string>{"Text1", "/out"}));
}

TEST_F(Form1Test, movingTheThresholdStoresItAndTheNextTickUsesIt) {
    Form1& f = load();
    // One single step from the default 11000 stores 11001, and moving to the maximum stores 65535.
    f.Slider2->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(rig.settings.get("Sound Level"), "11001");
    f.Slider2->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(rig.settings.get("Sound Level"), "65535");
}

TEST_F(Form1Test, aSettingThatCannotBeStoredIsLoggedAndTheWindowGoesOn) {
    twoCards();
    Form1& f = load();
    // With writes failing, the folder text, the threshold and the logon option each log one error,
    // and no box is shown.
    rig.settings.failWrites(true);
    f.Text1->setText("/somewhere/");
    f.Slider2->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    f.Check3->click();
    EXPECT_EQ(rig.log.errors().size(), 3u);
    EXPECT_EQ(f.Text1->text(), "/somewhere/");
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1Test, aConfigurationFolderThatCannotBeWrittenDoesNotStopTheProgram) {
    // A plain file sits where the settings folder should be, so the store cannot create its folder
    // or write to it.
    std::ofstream(rig.folder / "blocked") << "not a folder";
    platform::linux_::FileSettingsStore settings((rig.folder / "blocked").string(), &rig.log);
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

TEST_F(Form1Test, theLogonOptionRegistersTheProgramAndClearingItClearsAndHidesStartInTray) {
    // Ticking the logon option stores "On" and creates an entry for the machine or for the user.
    Form1& f = load();
    f.Check3->click();
    EXPECT_TRUE(f.Check3->isChecked());
    EXPECT_EQ(rig.settings.get("Windows Startup"), "On");
    EXPECT_TRUE(startsAtLogon(platform::Autostart::Scope::Machine) || startsAtLogon(platform::Autostart::Scope::User));
    f.Check8->click();
    EXPECT_EQ(rig.settings.get("Minimized"), "On");

    const std::size_t before = rig.settings.writes().size();
    f.Check3->click();
    EXPECT_FALSE(f.Check3->isChecked());
    EXPECT_FALSE(f.Check8->isChecked());
    EXPECT_TRUE(f.Check8->isHidden());
    const Writes cleared(rig.settings.writes().begin() + static_cast<std::ptrdiff_t>(before), rig.settings.writes().end());
    // Clearing the option writes "Minimized" Off before "Windows Startup" Off, removes both
    // entries and hides the tray option.
    EXPECT_EQ(cleared, (Writes{{"Minimized", "Off"}, {"Windows Startup", "Off"}}));
    EXPECT_FALSE(startsAtLogon(platform::Autostart::Scope::Machine));
    EXPECT_FALSE(startsAtLogon(platform::Autostart::Scope::User));

    f.Check3->click();  // back on: "Start in system tray" is offered again, clear
    EXPECT_FALSE(f.Check8->isHidden());
    EXPECT_FALSE(f.Check8->isChecked());
    EXPECT_TRUE(rig.boxes.shown().empty());
}

// Where neither the machine's nor the user's entry can be written, the box
// does not stay ticked over a start at logon that will not happen.
TEST_F(Form1Test, aLogonEntryThatCannotBeWrittenAnywhereLeavesTheOptionClearAndSaysSo) {
    Form1& f = load();
    // With both scopes refused, ticking the box fails. The box is cleared, "Off" is stored and one
    // message says why.
    autostart.denyWrite(platform::Autostart::Scope::Machine);
    autostart.denyWrite(platform::Autostart::Scope::User);
    const std::size_t before = rig.settings.writes().size();
    f.Check3->click();

    EXPECT_FALSE(f.Check3->isChecked());
    EXPECT_TRUE(f.Check8->isHidden());
    EXPECT_EQ(rig.settings.get("Windows Startup"), "Off");
    const Writes written(rig.settings.writes().begin() + static_cast<std::ptrdiff_t>(before), rig.settings.writes().end());
    EXPECT_EQ(written.back(), (std::pair<std::string, std::string>{"Windows Startup", "Off"}));
    ASSERT_EQ(rig.boxes.shown().size(), 1u);
    EXPECT_EQ(rig.boxes.shown()[0].text, "Couldn't set up the start at logon!");
    EXPECT_FALSE(startsAtLogon(platform::Autostart::Scope::Machine));
    EXPECT_FALSE(startsAtLogon(platform::Autostart::Scope::User));

    // Once the user's folder can be written, the option works.
    autostart.denyWrite(platform::Autostart::Scope::User, false);
    f.Check3->click();
    EXPECT_TRUE(f.Check3->isChecked());
    EXPECT_EQ(rig.settings.get("Windows Startup"), "On");
    EXPECT_TRUE(startsAtLogon(platform::Autostart::Scope::User));
    EXPECT_EQ(rig.boxes.shown().size(), 1u);
}

TEST_F(Form1Test, theLayoutFollowsTheDesignAndTheLevelBarIsInView) {
    Form1& f = load();
    // Each control with its expected parent, caption and rectangle. The rectangles are in pixels,
    // the designed twips divided by 15.
    struct Control {
        QWidget* widget;
        QWidget* container;
        QString caption;
        QRect geometry;  // pixels: twips / 15
    };
    const std::vector<Control> controls = {
        {f.PushButton1, &f, "Start Monitoring", {8, 8, 520, 27}},
        {f.Frame2, &f, "Input", {8, 38, 520, 123}},
        {f.lblDev, f.Frame2, "Device:", {16, 23, 51, 16}},
        {f.cboDev, f.Frame2, "", {80, 20, 425, 23}},
        {f.lblLine, f.Frame2, "Line:", {16, 53, 41, 16}},
        {f.cboRecLine, f.Frame2, "", {80, 50, 425, 23}},
        {f.lblVol, f.Frame2, " Volume:", {13, 83, 54, 16}},
        {f.sldVol, f.Frame2, "", {72, 80, 393, 25}},
        {f.lblVolPer, f.Frame2, "0%", {471, 83, 42, 17}},
        {f.Frame1, &f, "Sound Level To Trigger Start Recording", {8, 164, 520, 55}},
        {f.Slider2, f.Frame1, "", {8, 20, 497, 25}},
        {f.Frame3, &f, "Save Results To This Folder", {8, 222, 520, 54}},
        {f.Text1, f.Frame3, QString::fromStdString((home / "Desktop").string() + "/"), {16, 20, 441, 23}},
        {f.PushButton9, f.Frame3, "...", {464, 20, 40, 23}},
        {f.Frame6, &f, "Startup Options", {8, 280, 520, 49}},
        {f.Check3, f.Frame6, "Load this software on Windows startup", {16, 20, 262, 19}},
        {f.Check8, f.Frame6, "Start in system tray", {288, 20, 140, 19}},
        {f.ProgressBar1, &f, "", {8, 342, 520, 27}},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.widget->objectName().toStdString());
        EXPECT_EQ(c.widget->parentWidget(), c.container);
        EXPECT_EQ(c.widget->geometry(), c.geometry);
        EXPECT_TRUE(c.container->rect().contains(c.widget->geometry()));
        QString caption;
        if (auto* b = qobject_cast<QAbstractButton*>(c.widget)) caption = b->text();
        if (auto* l = qobject_cast<QLabel*>(c.widget)) caption = l->text();
        if (auto* g = qobject_cast<QGroupBox*>(c.widget)) caption = g->title();
        if (auto* t = qobject_cast<QLineEdit*>(c.widget)) caption = t->text();
        EXPECT_EQ(caption, c.caption);
        // Nothing clipped: every caption fits its control.
        if (qobject_cast<QCheckBox*>(c.widget) || qobject_cast<QLabel*>(c.widget)) {
            EXPECT_LE(c.widget->sizeHint().width(), c.widget->width());
            EXPECT_LE(c.widget->fontMetrics().height(), c.widget->height());
        }
        if (qobject_cast<QPushButton*>(c.widget)) {
            // A push button's caption needs 8 pixels of width and 4 of height beyond its text to
            // count as not clipped.
            EXPECT_LE(c.widget->fontMetrics().horizontalAdvance(caption) + 8, c.widget->width());
            EXPECT_LE(c.widget->fontMetrics().height() + 4, c.widget->height());
        }
        if (auto* g = qobject_cast<QGroupBox*>(c.widget)) {
            EXPECT_LT(g->fontMetrics().horizontalAdvance(g->title()), g->width());
        }
        EXPECT_TRUE(c.widget->font().bold());
    }
    EXPECT_EQ(f.size(), QSize(536, 377));  // the designed 536 x 337, grown to show the level bar
    EXPECT_EQ(f.palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(f.font().pointSizeF(), 9.0);
    // Arial, or its metric twin where Arial is not installed.
    const QString family = QFontInfo(f.font()).family();
    EXPECT_TRUE(family == "Arial" || family == "Liberation Sans") << family.toStdString();
    EXPECT_DOUBLE_EQ(f.PushButton1->font().pointSizeF(), 11.25);
    EXPECT_DOUBLE_EQ(f.PushButton9->font().pointSizeF(), 11.25);
    EXPECT_EQ(f.cboDev->isEditable(), false);
    EXPECT_EQ(f.cboRecLine->isEditable(), false);
    EXPECT_EQ(f.Slider2->minimum(), 0);
    EXPECT_EQ(f.Slider2->maximum(), 65535);
    EXPECT_EQ(f.Slider2->singleStep(), 1);
    EXPECT_EQ(f.Slider2->pageStep(), 5);
    EXPECT_EQ(f.sldVol->maximum(), 65535);
    EXPECT_EQ(f.sldVol->pageStep(), 2000);
    EXPECT_EQ(f.sldVol->tickPosition(), QSlider::NoTicks);

    // Tab walks the controls in the designed order.
    const std::vector<QWidget*> order = {f.cboDev, f.cboRecLine, f.sldVol,   f.Slider2,    f.Text1,
                                         f.PushButton9, f.Check3, f.Check8, f.PushButton1};
    // Walks the focus chain from the first combo box, skipping widgets without tab focus and the
    // window itself. The last step, i equal to the count, wraps back to cboDev through i % size.
    QWidget* w = f.cboDev;
    for (std::size_t i = 1; i <= order.size(); ++i) {
        do {
            w = w->nextInFocusChain();
        } while (!(w->focusPolicy() & Qt::TabFocus) || w == &f);
        EXPECT_EQ(w, order[i % order.size()]) << i;
    }
}

// ---- Pointer shapes ----

TEST_F(Form1Test, theHandShowsOverTheButtonsAndTheDefaultElsewhereButABusyPointerStays) {
    // A cursor whose hot spot is (3, 1), so the custom pointer can be told apart from the arrow.
    writeProgramFile("HAND-M.CUR", iconFile(2, 3, 1));
    Form1& f = load();
    f.ShowAfterLoad();
    auto moveOver = [](QWidget* w) {
        QMouseEvent move(QEvent::MouseMove, QPointF(w->width() / 2.0, w->height() / 2.0),
                         w->mapToGlobal(QPointF(w->width() / 2.0, w->height() / 2.0)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    };
    struct Case {
        QWidget* over;
        Pointer shape;
    };
    // Moves back and forth between buttons and other areas, so each change of pointer is seen in
    // both directions.
    for (const auto& c : {Case{f.PushButton1, Pointer::Custom}, Case{&f, Pointer::Default},
                          Case{f.PushButton9, Pointer::Custom}, Case{f.Frame3, Pointer::Default},
                          Case{f.PushButton1, Pointer::Custom}, Case{f.Text1, Pointer::Default},
                          Case{f.PushButton9, Pointer::Custom}, Case{f.Frame1, Pointer::Default},
                          Case{f.PushButton1, Pointer::Custom}, Case{f.Frame2, Pointer::Default},
                          Case{f.PushButton1, Pointer::Custom}, Case{f.Frame6, Pointer::Default}}) {
        moveOver(c.over);
        EXPECT_EQ(f.MousePointer(), c.shape) << c.over->objectName().toStdString();
        if (c.shape == Pointer::Custom) {
            EXPECT_EQ(f.cursor().shape(), Qt::BitmapCursor);
            EXPECT_EQ(f.cursor().hotSpot(), QPoint(3, 1));
        } else {
            EXPECT_EQ(f.cursor().shape(), Qt::ArrowCursor);
        }
    }
    // An hourglass set by the program stays over buttons, the window and the text box alike.
    f.SetMousePointer(Pointer::Hourglass);
    for (QWidget* w : {static_cast<QWidget*>(f.PushButton1), static_cast<QWidget*>(&f), static_cast<QWidget*>(f.Text1)}) {
        moveOver(w);
        EXPECT_EQ(f.MousePointer(), Pointer::Hourglass);
        EXPECT_EQ(f.cursor().shape(), Qt::WaitCursor);
    }

    // Without the cursor file the custom pointer is the platform's default.
    fs::remove(program / "HAND-M.CUR");
    // Without the cursor file, the pointer still counts as custom over a button but shows the
    // arrow.
    Form1& bare = load();
    bare.ShowAfterLoad();
    moveOver(bare.PushButton1);
    EXPECT_EQ(bare.MousePointer(), Pointer::Custom);
    EXPECT_EQ(bare.cursor().shape(), Qt::ArrowCursor);
}

// ---- The tray ----

TEST_F(Form1Test, startInSystemTrayKeepsTheWindowHiddenShowsTheNoticeAndALeftDoubleClickBringsItBack) {
    // "Start in system tray" keeps the window hidden through ShowAfterLoad. The notice then shows
    // for 5000 ms, and the test waits that long on the event loop.
    rig.settings.set("Windows Startup", "On");
    rig.settings.set("Minimized", "On");
    Form1& f = load();
    EXPECT_TRUE(f.Check3->isChecked());
    EXPECT_TRUE(f.Check8->isChecked());
    EXPECT_EQ(rig.settings.get("Minimized"), "On");  // written back by its handler
    EXPECT_FALSE(f.isVisible());
    const auto start = rig.loop.now();
    f.ShowAfterLoad();
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.countsAsMinimized());
    ASSERT_EQ(balloons().size(), 1u);
    const auto balloon = balloons()[0];
    EXPECT_EQ(balloon.balloonText,
              "has been minimized to the system tray.\r\nClick on the blue 'T' icon (T for Tarnwheel) to bring the "
              "software back.");
    EXPECT_EQ(balloon.balloonTitle, "Sonivell");
    EXPECT_EQ(balloon.timeoutMs, 5000u);
    EXPECT_GE(rig.loop.now() - start, 5000ms);  // waited for it on the event loop
    EXPECT_TRUE(rig.boxes.shown().empty());

    // A right double-click on the tray icon is ignored. A left one brings the window back at its
    // full size, not minimised.
    doubleClickTray(2);
    EXPECT_FALSE(f.isVisible());
    doubleClickTray(1);
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.isMinimized());
    EXPECT_EQ(f.size(), QSize(536, 377));
}

TEST_F(Form1Test, minimisingTwiceHidesOnceWithTheNoticeThenMinimisesToTheTaskList) {
    Form1& f = load();
    f.ShowAfterLoad();
    // A double-click on the tray while the window is not minimised changes nothing.
    doubleClickTray(1);  // not minimised: nothing happens
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.isMinimized());

    minimise(f);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.trayNoticeShown());
    EXPECT_EQ(balloons().size(), 1u);
    doubleClickTray(2);
    EXPECT_FALSE(f.isVisible());
    doubleClickTray(1);
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.isMinimized());

    // The tray notice is shown once per run, so the second minimise only minimises the window, and
    // the icon brings it back from there.
    minimise(f);
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.isMinimized());
    EXPECT_EQ(balloons().size(), 1u);  // once per run
    doubleClickTray(2);
    EXPECT_TRUE(f.isMinimized());
    doubleClickTray(1);
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.isMinimized());
    ASSERT_NE(trayIcon(), nullptr);  // the icon stays all along
}

TEST_F(Form1Test, withoutASystemTrayTheWindowOnlyMinimises) {
    // Without a system tray, "Minimized" makes the window show minimised instead of hidden, and no
    // notice is shown.
    tray.setSystemTrayAvailable(false);
    rig.settings.set("Minimized", "On");
    Form1& f = load();
    f.ShowAfterLoad();
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.isMinimized());
    EXPECT_TRUE(balloons().empty());

    f.showNormal();
    minimise(f);
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.isMinimized());
    EXPECT_FALSE(f.trayNoticeShown());
    EXPECT_TRUE(balloons().empty());
}

// ---- Recording through the window ----

TEST_F(Form1Test, aRestartResumesMonitoringAndRecordsSound) {
    // A folder stored without its trailing '/' still receives the recordings.
    rig.settings.set("Text1", rig.folder.string());  // no trailing '/': still inside the folder
    rig.settings.set("StartStopState", "On");
    rig.play(SoundScript{{{0.5, 1.0}}});
    Form1& f = load();
    rig.run(1s);
    // After a second of sound the level bar is above 1000. Once the recording has ended it is back
    // at 1.
    EXPECT_GT(f.ProgressBar1->value(), 1000);  // the level bar follows the sound
    rig.run(7s);
    ASSERT_EQ(rig.recordings().size(), 1u);
    EXPECT_TRUE(readWav((rig.folder / rig.recordings()[0]).string()).headerValid);
    EXPECT_EQ(f.ProgressBar1->value(), 1);
}

TEST_F(Form1Test, monitoringAndRecordingGoOnWhileTheWindowIsInTheTray) {
    // Monitoring starts while the window is hidden in the tray, and the recording still ends up in
    // a complete file.
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.settings.set("Minimized", "On");
    rig.play(SoundScript{{{1.0, 3.0}}});
    Form1& f = load();
    f.ShowAfterLoad();  // the notice's five seconds pass on the event loop
    EXPECT_FALSE(f.isVisible());
    rig.run(5s);
    ASSERT_EQ(rig.recordings().size(), 1u);
    const WavContents file = readWav((rig.folder / rig.recordings()[0]).string());
    EXPECT_TRUE(file.headerValid);
    EXPECT_GT(file.samples.size(), 2u * 44100);
}

// ---- Closing ----

TEST_F(Form1Test, closingWhileRecordingStopsStoresOffAndCompletesTheFile) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.play(SoundScript{{{0.0, 1000.0}}});
    Form1& f = load();
    rig.run(2s);
    ASSERT_TRUE(f.controller().blnRecording());
    ASSERT_TRUE(tray.isShown());
    // Closing while recording stops it, stores "Off", closes every file, removes the tray icon and
    // ends the program once.
    f.close();
    EXPECT_TRUE(f.unloaded());
    EXPECT_EQ(rig.settings.get("StartStopState"), "Off");
    EXPECT_EQ(f.PushButton1->text(), "Start Monitoring");
    EXPECT_EQ(f.controller().clsRecorder(), nullptr);
    EXPECT_EQ(f.controller().clsEncoder(), nullptr);
    EXPECT_EQ(rig.files.openFiles(), 0u);
    EXPECT_FALSE(tray.isShown());  // the icon goes with the window
    EXPECT_EQ(programEnds, 1);
    ASSERT_EQ(rig.recordings().size(), 1u);
    EXPECT_TRUE(readWav((rig.folder / rig.recordings()[0]).string()).headerValid);
    // The window is already unloaded, so a second close request and unload leave programEnds at 1.
    f.Form_QueryUnload();  // a second request does nothing
    f.Form_Unload();
    EXPECT_EQ(programEnds, 1);
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1Test, closingWhileTheFolderIsGoneStillStopsAndCompletesTheFile) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.play(SoundScript{{{0.0, 1000.0}}});
    Form1& f = load();
    rig.run(2s);
    ASSERT_TRUE(f.controller().blnRecording());
    // The folder text is changed to one that does not exist. Closing still stops the recording,
    // stores "Off" and closes the file, with no message.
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
    // A disk limit makes a write fail during the recording, which opens the write-error box.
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

TEST_F(Form1Test, aCloseRequestDuringTheTrayNoticeEndsItsWaitAndTheProgram) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.settings.set("Minimized", "On");
    rig.play(SoundScript{{{0.0, 1000.0}}});
    Form1& f = load();
    const auto start = rig.loop.now();
    // As SIGTERM one second into the notice would.
    rig.loop.schedule(rig.loop.nowMicros() + 1s, [&] {
        f.Form_QueryUnload();
        f.Form_Unload();
    });
    f.ShowAfterLoad();
    EXPECT_LT(rig.loop.now() - start, 1500ms);
    EXPECT_EQ(programEnds, 1);
    EXPECT_EQ(rig.settings.get("StartStopState"), "Off");
    EXPECT_FALSE(tray.isShown());
    EXPECT_EQ(rig.files.openFiles(), 0u);
    ASSERT_EQ(rig.recordings().size(), 1u);
    EXPECT_TRUE(readWav((rig.folder / rig.recordings()[0]).string()).headerValid);
}

}  // namespace
