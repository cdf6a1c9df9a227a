#pragma once

#include <functional>
#include <memory>
#include <string>

#include "form/Controls.h"
#include "platform/SettingsStore.h"

namespace sonivell {

class MonitoringController;

// The controls of the Options dialog (frmOptions), by their names in its
// form file. None is owned here.
struct OptionsControls {
    form::DialogControl& window;
    form::NumberControl& spnSilenceTimeout;  // seconds
    form::NumberControl& spnMinimumSound;    // seconds
    form::NumberControl& spnMaximumLength;   // minutes
    form::NumberControl& spnKeepFree;        // GB
};

// One showing of the dialog as a face builds it (Qt widgets, native
// controls, the simulated ones), starting as its form file says.
class OptionsFace {
public:
    virtual ~OptionsFace() = default;
    [[nodiscard]] virtual OptionsControls controls() = 0;
};

// Makes the dialog for one showing; the face of the main window gives it.
using OptionsFaceFactory = std::function<std::unique_ptr<OptionsFace>()>;

// The Options dialog's logic, the same under every face: it shows the
// recording limits the controller works with, and on OK hands the new ones
// to it and stores them, each under its own key. The controller takes them
// at once: the silence timeout for the countdown under way, the longest
// file for the open file, the free space with the next buffer, and the
// shortest recording for the recording under way when it ends.
class OptionsForm {
public:
    // Not owned; both outlive the form.
    OptionsForm(platform::SettingsStore& settings, MonitoringController& controller);

    // Shows the dialog over `controls` until the user closes it; true when
    // the values were taken (OK). Throws what the controller or the store
    // throws (a value outside a limit's range, a settings write error).
    bool Show(const OptionsControls& controls);

    // How a limit is stored: the shortest plain decimal that reads back the same.
    [[nodiscard]] static std::string LimitText(double value);

private:
    platform::SettingsStore& settings_;
    MonitoringController& controller_;
};

}  // namespace sonivell
