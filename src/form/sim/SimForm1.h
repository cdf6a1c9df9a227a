#pragma once

#include "form/Form1.h"
#include "form/sim/SimControls.h"
#include "form/sim/SimOptions.h"
#include "form/sim/SimWindow.h"

namespace sonivell::form::sim {

// Form1's simulated face: every control the form talks to, each starting as
// Form1.ui says (through the layout generated from it), by the system's
// names. Tests drive the form through them with no toolkit and no display.
struct SimForm1 {
    SimForm1();
    SimForm1(const SimForm1&) = delete;
    SimForm1& operator=(const SimForm1&) = delete;

    [[nodiscard]] Form1Controls controls();

    SimWindow window;
    SimButton PushButton1;
    SimList cboDev;
    SimList cboRecLine;
    SimSlider sldVol;
    SimLabel lblVolPer;
    SimSlider Slider2;
    SimLabel lblThreshold;
    SimNumber spnPreRoll;
    SimText Text1;
    SimButton PushButton9;
    SimList cboFormat;
    SimCheck Check3;
    SimCheck Check8;
    SimLevelMeter ProgressBar1;
    SimStatusLine lblStatus;
    SimButton cmdOptions;
    SimButton cmdNoise;
    // What the user does in each Options dialog the form shows (see
    // SimOptions); empty: Cancel. How many were shown.
    std::function<bool(SimOptions&)> optionsUser;
    int optionsShown = 0;
};

}  // namespace sonivell::form::sim
