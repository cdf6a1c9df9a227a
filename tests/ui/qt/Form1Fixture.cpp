/*
 * Sets up the one fixture for the window's tests. A global test environment creates a single
 * QApplication on Qt's offscreen platform. SetUp places a desktop folder and a program folder
 * under the rig's folder. `services` assembles the window's services from the rig and the
 * fixture's simulated parts, and `load` builds a window from them and runs its start-up. The
 * remaining helpers drive the simulated mixer, tray and autostart, and read back the message boxes
 * shown.
 */
#include "Form1Fixture.h"

#include <QApplication>

#include <fstream>

#include "desktop/cSysTray.h"
#include "platform/linux/QtSkinnableWindow.h"

namespace sonivell::testing {

namespace fs = std::filesystem;
using platform::UInt;

namespace {

// One QApplication for the whole run, on the offscreen platform.
class QtEnvironment : public ::testing::Environment {
public:
    // Qt needs argc and argv to stay valid for the QApplication's whole life, so they are static
    // here rather than locals.
    void SetUp() override {
        static int argc = 1;
        static char name[] = "ui_form1_tests";
        static char* argv[] = {name, nullptr};
        // The offscreen platform is chosen only when none is set, so a platform given in the
        // environment is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};
// Registered during static initialisation, so it runs before any test; gtest takes ownership of
// the environment.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace


void Form1Fixture::SetUp() {
    home = rig.folder / "home";
    fs::create_directories(home / "Desktop");
    // Desktop lookups resolve inside the rig's folder, not the real home.
    rig.specialFolders.setPath(platform::CSIDL_DESKTOP, (home / "Desktop").string());
    program = rig.folder / "program";
    fs::create_directories(program);
    rig.fileSystem.setProgramFolder(program.string());
}

void Form1Fixture::TearDown() {
    // The window goes first, while the rig and fixture services it refers to still exist.
    form.reset();
    qApp->setStyleSheet(QString());  // a skin reaches the whole application
}

Form1Services Form1Fixture::services(SettingsStore& settings) {
    // Each non-null `...Instead` pointer replaces the matching simulated service; the lambda
    // counts each time the program ends.
    return Form1Services{rig.loop,
                         rig.loop,
                         rig.loop,
                         rig.boxes,
                         rig.log,
                         rig.fileSystem,
                         settings,
                         rig.appTitle,
                         CaptureServices{waveInInstead != nullptr ? *waveInInstead : rig.waveIn, rig.windows, rig.loop,
                                         rig.boxes, rig.log, mixerInstead != nullptr ? mixerInstead : &mixer},
                         rig.files,
                         rig.streams,
                         rig.formatChooser,
                         rig.folderDialog,
                         userFoldersInstead != nullptr ? *userFoldersInstead : rig.specialFolders,
                         instanceLock,
                         tray,
                         autostart,
                         *skinFramework,
                         [this] { ++programEnds; },
                         &showRequests,
                         &opener};
}

Form1Window& Form1Fixture::load(SettingsStore& settings) {
    // The previous window is destroyed before the new one is built, so two windows never exist at
    // once.
    form.reset();
    form = std::make_unique<Form1Window>(
        services(settings), [](QWidget& w) { return std::make_unique<platform::linux_::QtSkinnableWindow>(&w); });
    form->form().Form_Load();
    return *form;
}

std::vector<Card> Form1Fixture::twoCards() {
    rig.waveIn.setDevices({"Sim Card", "USB Microphone"});
    return {buildCard(mixer.addDevice(0), {"Microphone", "Line In", "CD Audio", "Stereo Mix"}),
            buildCard(mixer.addDevice(1), {"Mic", "Front Mic"})};
}

void Form1Fixture::selectLine(UInt device, const Card& card, std::size_t line) {
    auto& items = mixer.device(device).values(card.mux);
    std::fill(items.begin(), items.end(), 0u);
    items[items.size() - 1 - line] = 1;
}

const platform::sim::SimTrayIcon::Icon* Form1Fixture::trayIcon() { return tray.icon(); }

std::vector<platform::sim::SimTrayIcon::Call> Form1Fixture::balloons() const { return tray.balloons(); }

bool Form1Fixture::startsAtLogon(platform::Autostart::Scope scope) {
    return autostart.entry(scope, "sonivell").has_value();
}

void Form1Fixture::doubleClickTray(int button) {
    using Tray = platform::TrayIcon;
    // Button 1 maps to left and any other value to right; pending events are then run so the
    // window's handlers have acted before this returns.
    ASSERT_TRUE(tray.activate({Tray::MouseAction::DoubleClick, button == 1 ? Tray::Button::Left : Tray::Button::Right}));
    rig.loop.processPendingEvents();
}

std::vector<std::string> Form1Fixture::reportsAt() const {
    std::vector<std::string> lines;
    for (const auto& box : rig.boxes.shown()) {
        const auto at = box.text.find(" at line ");
        if (box.caption == "Application Error" && at != std::string::npos) {
            lines.push_back(box.text.substr(at + 9, 3));
        }
    }
    return lines;
}

void Form1Fixture::writeProgramFile(const std::string& name, const std::string& contents) {
    // Creates parent folders so names with subfolders can be written.
    fs::create_directories((program / name).parent_path());
    std::ofstream(program / name, std::ios::binary) << contents;
}

}  // namespace sonivell::testing
