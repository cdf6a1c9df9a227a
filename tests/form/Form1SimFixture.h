// Form1 over the simulated platform and its simulated face: the fixture of
// the form's tests, with no toolkit and no display. The controls are the
// face's, by the system's names (face().cboDev, face().Slider2, ...).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "form/Form1.h"
#include "form/sim/SimForm1.h"
#include "platform/sim/SimAutostart.h"
#include "platform/sim/SimDesktopOpener.h"
#include "platform/sim/SimInstanceLock.h"
#include "platform/sim/SimMixer.h"
#include "platform/sim/SimShowRequests.h"
#include "platform/sim/SimSkinFramework.h"
#include "platform/sim/SimTrayIcon.h"
#include "support/SimPlatformRig.h"
#include "support/SimSoundCard.h"

namespace sonivell::testing {

using Writes = std::vector<std::pair<std::string, std::string>>;
using form::sim::SimForm1;


struct Form1SimFixture : ::testing::Test {
    SimPlatformRig rig;
    platform::sim::SimMixer mixer;
    platform::sim::SimInstanceLock instanceLock;
    platform::sim::SimTrayIcon tray{rig.loop};
    platform::sim::SimShowRequests showRequests{rig.loop};
    platform::sim::SimAutostart autostart;
    platform::sim::SimSkinFramework skin;
    platform::sim::SimDesktopOpener opener;
    std::filesystem::path home;
    std::filesystem::path program;  // the program's folder
    int programEnds = 0;
    // The face before the form: the form goes first.
    std::unique_ptr<SimForm1> face;
    std::unique_ptr<Form1> form;

    void SetUp() override;
    void TearDown() override;

    Form1Services services(SettingsStore& settings);
    // A new window (the previous one goes) through its start-up; its face.
    SimForm1& load(SettingsStore& settings);
    SimForm1& load() { return load(rig.settings); }
    [[nodiscard]] std::string recordingsFolder() const { return rig.folder.string() + "/"; }

    // Two sound cards: "Sim Card" (four lines) and "USB Microphone" (two).
    std::vector<Card> twoCards();
    // Switches the card's selector to line `line` (the engine's own choice).
    void selectLine(platform::UInt device, const Card& card, std::size_t line);

    [[nodiscard]] const platform::sim::SimTrayIcon::Icon* trayIcon() const { return tray.icon(); }
    [[nodiscard]] std::vector<platform::sim::SimTrayIcon::Call> balloons() const { return tray.balloons(); }
    bool startsAtLogon(platform::Autostart::Scope scope);
    // The user double-clicks the tray icon with a button (1 left, 2 right).
    void doubleClickTray(int button);
    // The statement numbers of the error reports shown.
    [[nodiscard]] std::vector<std::string> reportsAt() const;
    void writeProgramFile(const std::string& name, const std::string& contents);
};

}  // namespace sonivell::testing
