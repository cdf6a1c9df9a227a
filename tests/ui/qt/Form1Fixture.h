// The main window over the simulated platform, with Qt offscreen: the one
// fixture of the window's tests. Controls are found by the object names the
// form gives them, as a user's settings and the layout know them.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/QtSkinFramework.h"
#include "platform/sim/SimInstanceLock.h"
#include "platform/sim/SimMixer.h"
#include "platform/sim/SimAutostart.h"
#include "platform/sim/SimShowRequests.h"
#include "platform/sim/SimTrayIcon.h"
#include "platform/sim/SimDesktopOpener.h"
#include "platform/sim/SimSkinFramework.h"
#include "support/IconFile.h"
#include "support/SimPlatformRig.h"
#include "support/SimSoundCard.h"
#include "ui/qt/Form1Window.h"
#include "ui/qt/LevelMeter.h"

namespace sonivell::testing {

using Writes = std::vector<std::pair<std::string, std::string>>;

// ---- The controls, by object name ----

template <class Control>
Control* named(const Form1Window& form, const char* name) {
    auto* control = form.findChild<Control*>(QString::fromLatin1(name));
    if (control == nullptr) throw std::logic_error(std::string("the window has no ") + name);
    return control;
}
inline QPushButton* PushButton1(const Form1Window& f) { return named<QPushButton>(f, "PushButton1"); }
inline QGroupBox* Frame2(const Form1Window& f) { return named<QGroupBox>(f, "Frame2"); }
inline QLabel* lblDev(const Form1Window& f) { return named<QLabel>(f, "lblDev"); }
inline QComboBox* cboDev(const Form1Window& f) { return named<QComboBox>(f, "cboDev"); }
inline QLabel* lblLine(const Form1Window& f) { return named<QLabel>(f, "lblLine"); }
inline QComboBox* cboRecLine(const Form1Window& f) { return named<QComboBox>(f, "cboRecLine"); }
inline QLabel* lblVol(const Form1Window& f) { return named<QLabel>(f, "lblVol"); }
inline QSlider* sldVol(const Form1Window& f) { return named<QSlider>(f, "sldVol"); }
inline QLabel* lblVolPer(const Form1Window& f) { return named<QLabel>(f, "lblVolPer"); }
inline QGroupBox* Frame1(const Form1Window& f) { return named<QGroupBox>(f, "Frame1"); }
inline QSlider* Slider2(const Form1Window& f) { return named<QSlider>(f, "Slider2"); }
inline QLabel* lblPreRoll(const Form1Window& f) { return named<QLabel>(f, "lblPreRoll"); }
inline QDoubleSpinBox* spnPreRoll(const Form1Window& f) { return named<QDoubleSpinBox>(f, "spnPreRoll"); }
inline QGroupBox* Frame3(const Form1Window& f) { return named<QGroupBox>(f, "Frame3"); }
inline QLineEdit* Text1(const Form1Window& f) { return named<QLineEdit>(f, "Text1"); }
inline QPushButton* PushButton9(const Form1Window& f) { return named<QPushButton>(f, "PushButton9"); }
inline QLabel* lblFormat(const Form1Window& f) { return named<QLabel>(f, "lblFormat"); }
inline QComboBox* cboFormat(const Form1Window& f) { return named<QComboBox>(f, "cboFormat"); }
inline QPushButton* cmdNoise(const Form1Window& f) { return named<QPushButton>(f, "cmdNoise"); }
inline QPushButton* cmdOptions(const Form1Window& f) { return named<QPushButton>(f, "cmdOptions"); }
inline QGroupBox* Frame6(const Form1Window& f) { return named<QGroupBox>(f, "Frame6"); }
inline QCheckBox* Check3(const Form1Window& f) { return named<QCheckBox>(f, "Check3"); }
inline QCheckBox* Check8(const Form1Window& f) { return named<QCheckBox>(f, "Check8"); }
inline LevelMeter* ProgressBar1(const Form1Window& f) { return named<LevelMeter>(f, "ProgressBar1"); }

// ---- The fixture ----

struct Form1Fixture : ::testing::Test {
    SimPlatformRig rig;
    platform::sim::SimMixer mixer;
    platform::sim::SimInstanceLock instanceLock;
    platform::sim::SimTrayIcon tray{rig.loop};
    platform::sim::SimShowRequests showRequests{rig.loop};
    platform::sim::SimAutostart autostart;
    platform::sim::SimSkinFramework skin;
    platform::sim::SimDesktopOpener opener;
    platform::linux_::QtSkinFramework qtSkin;
    platform::SkinFramework* skinFramework = &skin;
    // The user's folders the window asks instead of the simulated ones.
    platform::UserFolders* userFoldersInstead = nullptr;
    // The devices and mixers the engine asks instead of the simulated ones.
    platform::WaveIn* waveInInstead = nullptr;
    platform::Mixer* mixerInstead = nullptr;
    std::filesystem::path home;
    std::filesystem::path program;  // the program's folder
    int programEnds = 0;
    std::unique_ptr<Form1Window> form;

    void SetUp() override;
    void TearDown() override;

    // The window's services over the simulated platform.
    Form1Services services(SettingsStore& settings);
    // A new window (the previous one goes) through its start-up.
    Form1Window& load(SettingsStore& settings);
    Form1Window& load() { return load(rig.settings); }
    [[nodiscard]] std::string recordingsFolder() const { return rig.folder.string() + "/"; }

    // Two sound cards: "Sim Card" (four lines) and "USB Microphone" (two).
    std::vector<Card> twoCards();
    // Switches the card's selector to line `line` (the engine's own choice).
    void selectLine(platform::UInt device, const Card& card, std::size_t line);

    const platform::sim::SimTrayIcon::Icon* trayIcon();
    // The balloons the window asked for.
    [[nodiscard]] std::vector<platform::sim::SimTrayIcon::Call> balloons() const;
    // Whether the logon entry exists, for the machine or the user.
    bool startsAtLogon(platform::Autostart::Scope scope);
    // The user double-clicks the tray icon with a button (1 left, 2 right).
    void doubleClickTray(int button);
    // The desktop minimises the window (its title bar button): only the state changes.
    static void minimise(Form1Window& f) { f.setWindowState(f.windowState() | Qt::WindowMinimized); }
    // The statement numbers of the error reports shown.
    [[nodiscard]] std::vector<std::string> reportsAt() const;
    void writeProgramFile(const std::string& name, const std::string& contents);
};

}  // namespace sonivell::testing
