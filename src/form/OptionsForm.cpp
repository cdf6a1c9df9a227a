#include "form/OptionsForm.h"

#include <array>
#include <charconv>

#include "common/SettingsStore.h"
#include "monitor/MonitoringController.h"
#include "monitor/RecordingLimits.h"

namespace sonivell {

OptionsForm::OptionsForm(platform::SettingsStore& settings, MonitoringController& controller)
    : settings_(settings), controller_(controller) {}

std::string OptionsForm::LimitText(double value) {
    std::array<char, 32> buffer{};
    // Fixed notation: the stored values are read back as plain decimals.
    const auto [ptr, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    return error == std::errc() ? std::string(buffer.data(), ptr) : std::string("0");
}

bool OptionsForm::Show(const OptionsControls& controls) {
    // What the controller works with now: a stored value it could not use
    // (reported at start-up) shows as the default it fell back to.
    controls.spnSilenceTimeout.ShowValue(controller_.SilenceTimeout());
    controls.spnMinimumSound.ShowValue(controller_.MinimumSound());
    controls.spnMaximumLength.ShowValue(controller_.MaximumLength());
    controls.spnKeepFree.ShowValue(controller_.KeepFree());
    if (!controls.window.ShowModal()) return false;

    struct Taken {
        const RecordingLimit& limit;
        double value;
        void (MonitoringController::*set)(double);
    };
    // The boxes keep their ranges; the limits' own check still guards a
    // face whose box does not.
    const std::array<Taken, 4> taken{{
        {kSilenceTimeoutLimit, controls.spnSilenceTimeout.Value(), &MonitoringController::SetSilenceTimeout},
        {kMinimumSoundLimit, controls.spnMinimumSound.Value(), &MonitoringController::SetMinimumSound},
        {kMaximumLengthLimit, controls.spnMaximumLength.Value(), &MonitoringController::SetMaximumLength},
        {kKeepFreeLimit, controls.spnKeepFree.Value(), &MonitoringController::SetKeepFree},
    }};
    for (const Taken& t : taken) (void)RecordingLimitValue(t.limit, LimitText(t.value));
    for (const Taken& t : taken) {
        (controller_.*t.set)(t.value);
        SaveSetting(settings_, t.limit.key, LimitText(t.value));
    }
    return true;
}

}  // namespace sonivell
