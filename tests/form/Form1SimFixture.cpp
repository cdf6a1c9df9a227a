/*
 * Builds the folders and services each form test runs on, and gives the tests their gestures and
 * readings. SetUp lays out a home Desktop folder registered as the desktop special folder, plus a
 * program folder. services() bundles the rig's simulated platform pieces with the fixture's own
 * simulated tray, mixer, lock and other parts into the Form1Services a Form1 takes. load() builds
 * a fresh face and form over them and runs the form's start-up. The other helpers drive or read
 * the simulated pieces the tests share, such as the mixer's selector values or the texts of the
 * message boxes.
 */
#include "Form1SimFixture.h"

#include <algorithm>
#include <fstream>

namespace sonivell::testing {

namespace fs = std::filesystem;
using platform::UInt;


// The desktop folder exists on disk and is registered, so a first run has a real folder to offer
// as its default recordings folder.
void Form1SimFixture::SetUp() {
    home = rig.folder / "home";
    fs::create_directories(home / "Desktop");
    rig.specialFolders.setPath(platform::CSIDL_DESKTOP, (home / "Desktop").string());
    // writeProgramFile puts cursor and skin files here, where the form looks for them.
    program = rig.folder / "program";
    fs::create_directories(program);
    rig.fileSystem.setProgramFolder(program.string());
}

void Form1SimFixture::TearDown() {
    // The form is dropped before the face whose controls it was built on.
    form.reset();
    face.reset();
}

// The store is a parameter so a test can start a form over a store other than the rig's.
Form1Services Form1SimFixture::services(SettingsStore& settings) {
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
                         skin,
                         [this] { ++programEnds; },
                         &showRequests,
                         &opener};
}

SimForm1& Form1SimFixture::load(SettingsStore& settings) {
    // The old form goes before its face is replaced, since it holds that face's controls.
    form.reset();
    face = std::make_unique<SimForm1>();
    form = std::make_unique<Form1>(services(settings), face->controls());
    form->Form_Load();
    return *face;
}

std::vector<Card> Form1SimFixture::twoCards() {
    rig.waveIn.setDevices({"Sim Card", "USB Microphone"});
    return {buildCard(mixer.addDevice(0), {"Microphone", "Line In", "CD Audio", "Stereo Mix"}),
            buildCard(mixer.addDevice(1), {"Mic", "Front Mic"})};
}

void Form1SimFixture::selectLine(UInt device, const Card& card, std::size_t line) {
    auto& items = mixer.device(device).values(card.mux);
    std::fill(items.begin(), items.end(), 0u);
    items[items.size() - 1 - line] = 1;
}

bool Form1SimFixture::startsAtLogon(platform::Autostart::Scope scope) {
    return autostart.entry(scope, "sonivell").has_value();
}

void Form1SimFixture::doubleClickTray(int button) {
    using Tray = platform::TrayIcon;
    ASSERT_TRUE(tray.activate({Tray::MouseAction::DoubleClick, button == 1 ? Tray::Button::Left : Tray::Button::Right}));
    // The form reacts to tray activations from the event loop, so pending events are run before
    // the test looks.
    rig.loop.processPendingEvents();
}

std::vector<std::string> Form1SimFixture::reportsAt() const {
    std::vector<std::string> lines;
    for (const auto& box : rig.boxes.shown()) {
        const auto at = box.text.find(" at line ");
        if (box.caption == "Application Error" && at != std::string::npos) {
            lines.push_back(box.text.substr(at + 9, 3));
        }
    }
    return lines;
}

void Form1SimFixture::writeProgramFile(const std::string& name, const std::string& contents) {
    fs::create_directories((program / name).parent_path());
    // Parent folders are created first so nested names like "x/o.cjs" can be written; binary mode
    // keeps the bytes as given.
    std::ofstream(program / name, std::ios::binary) << contents;
}

}  // namespace sonivell::testing
