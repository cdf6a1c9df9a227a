/*
 * Builds the Options dialog's simulated face from its layout. ShowModal hands this dialog to the
 * user function, which can set the number boxes before answering.
 */
#include "form/sim/SimOptions.h"

#include "form/OptionsLayout.h"

namespace sonivell::form::sim {

namespace {

const LayoutControl& at(std::string_view name) { return LayoutOf(OptionsLayout::kControls, name); }

}  // namespace

SimOptions::SimOptions(std::function<bool(SimOptions&)> userActions)
    : user(std::move(userActions)),
      window([this] { return user ? user(*this) : false; }),
      spnSilenceTimeout(at("spnSilenceTimeout")),
      spnMinimumSound(at("spnMinimumSound")),
      spnMaximumLength(at("spnMaximumLength")),
      spnKeepFree(at("spnKeepFree")) {}

OptionsControls SimOptions::controls() {
    return OptionsControls{window, spnSilenceTimeout, spnMinimumSound, spnMaximumLength, spnKeepFree};
}

}  // namespace sonivell::form::sim
