/*
 * Builds Form1's simulated controls, each from the layout entry of the same name. It hands them to
 * the form as one Form1Controls bundle. The Options factory counts each dialog the form asks for
 * and gives the new dialog whatever optionsUser holds at that moment.
 */
#include "form/sim/SimForm1.h"

#include "form/Form1Layout.h"

#include <utility>

namespace sonivell::form::sim {

namespace {

const LayoutControl& at(std::string_view name) { return LayoutOf(Form1Layout::kControls, name); }

}  // namespace

SimForm1::SimForm1()
    : window(at("Form1"), Form1Layout::kControls),
      PushButton1(at("PushButton1")),
      cboDev(at("cboDev")),
      cboRecLine(at("cboRecLine")),
      sldVol(at("sldVol")),
      lblVolPer(at("lblVolPer")),
      Slider2(at("Slider2")),
      lblThreshold(at("lblThreshold")),
      spnPreRoll(at("spnPreRoll")),
      Text1(at("Text1")),
      PushButton9(at("PushButton9")),
      cboFormat(at("cboFormat")),
      Check3(at("Check3")),
      Check8(at("Check8")),
      lblStatus(at("lblStatus")),
      cmdOptions(at("cmdOptions")),
      cmdNoise(at("cmdNoise")) {}

Form1Controls SimForm1::controls() {
    // The factory captures this, so the bundle must not outlive the SimForm1. Copying is deleted,
    // which keeps that pointer tied to one object.
    OptionsFaceFactory options = [this] {
        ++optionsShown;
        return std::make_unique<SimOptions>(optionsUser);
    };
    return Form1Controls{window,      PushButton1, cboDev,      cboRecLine,   sldVol,    lblVolPer,
                         Slider2,     lblThreshold, spnPreRoll, Text1,        PushButton9, cboFormat,
                         Check3,      Check8,      ProgressBar1, lblStatus,   &cmdOptions, &cmdNoise,
                         std::move(options)};
}

}  // namespace sonivell::form::sim
