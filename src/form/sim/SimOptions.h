#pragma once

#include <functional>

#include "form/OptionsForm.h"
#include "form/sim/SimControls.h"

namespace sonivell::form::sim {

// A dialog shown modally: ShowModal runs what the test's user does while
// it is up and returns their answer.
class SimDialog final : public DialogControl {
public:
    explicit SimDialog(std::function<bool()> user) : user_(std::move(user)) {}
    bool ShowModal() override { return user_ ? user_() : false; }

private:
    std::function<bool()> user_;
};

// The Options dialog's simulated face, starting as frmOptions.ui says.
struct SimOptions final : OptionsFace {
    // user: what the user does while the dialog is up; true presses OK,
    // false Cancel. Empty: Cancel at once.
    explicit SimOptions(std::function<bool(SimOptions&)> user);
    SimOptions(const SimOptions&) = delete;
    SimOptions& operator=(const SimOptions&) = delete;

    [[nodiscard]] OptionsControls controls() override;

    std::function<bool(SimOptions&)> user;
    SimDialog window;
    SimNumber spnSilenceTimeout;
    SimNumber spnMinimumSound;
    SimNumber spnMaximumLength;
    SimNumber spnKeepFree;
};

}  // namespace sonivell::form::sim
