// Form1's handlers of its controls: the toggle, devices, lines and volume,
// the threshold, the folder, the pre-roll and format, the start-up options.
#include <algorithm>
#include <cmath>
#include <utility>

#include "capture/WaveInRecorder.h"
#include "common/AppTitle.h"
#include "common/SettingsStore.h"
#include "desktop/mStartUp.h"
#include "encoder/Encoder.h"
#include "encoder/RecordingFormat.h"
#include "form/Form1.h"
#include "form/OutputFolderSelection.h"
#include "form/PreRollValue.h"
#include "monitor/MonitoringController.h"
#include "common/LevelMath.h"
#include "form/LevelScale.h"
#include "platform/DesktopOpener.h"
#include "platform/EventLog.h"

namespace sonivell {

void Form1::PushButton1_Click() {
    // Capture that listens to the noise belongs to the toggle from now on:
    // what it heard so far sets the threshold.
    if (noiseOwnsCapture_) FinishNoiseFloor();
    controller_->PushButton1_Click();
}

void Form1::PushButton9_Click() { folderSelection_->PushButton9_Click(); }

// ---- Devices, lines, volume ----

void Form1::FillDeviceList() {
    form::ListControl& list = controls_.cboDev;
    list.Clear();
    const std::int32_t count = controller_->clsRecorder()->DeviceCount();
    for (std::int32_t i = 0; i < count; ++i) list.AddItem(controller_->clsRecorder()->DeviceName(i));
    // The list starts with none chosen (a Qt combo box chooses its first item by itself).
    list.ShowListIndex(-1);
}

void Form1::FillLineList() {
    ListMixerLines();
    controls_.cboRecLine.ShowListIndex(-1);
    SetCboRecLineListIndex(controller_->clsRecorder()->SelectedMixerLine());
}

void Form1::ListMixerLines() {
    const WaveInRecorder& recorder = *controller_->clsRecorder();
    form::ListControl& list = controls_.cboRecLine;
    list.Clear();
    const std::int32_t count = recorder.MixerLineCount();
    for (std::int32_t i = 0; i < count; ++i) list.AddItem(recorder.MixerLineName(i));
}

void Form1::ShowDefaultDevice() {
    WaveInRecorder& recorder = *controller_->clsRecorder();
    const std::int32_t device = recorder.DefaultDevice();
    if (device < 0 || device >= controls_.cboDev.ListCount()) return;
    // A default without a mixer is still recorded from: the lists stay empty.
    if (!recorder.SelectDevice(device)) return;
    controls_.cboDev.ShowListIndex(device);
    // The engine's line and its volume as the mixer has them: nothing is
    // selected or set, so neither the mixer nor the settings change.
    ListMixerLines();
    controls_.cboRecLine.ShowListIndex(recorder.SelectedMixerLine());
    controls_.sldVol.ShowValue(recorder.MixerLineVolume());
    ShowVolumePercent();
    deviceShownByDefault_ = true;
}

void Form1::SetCboDevListIndex(int index) {
    if (index < 0 || index >= controls_.cboDev.ListCount()) {
        controls_.cboDev.ShowListIndex(-1);
        return;
    }
    controls_.cboDev.ShowListIndex(index);
    cboDev_Click();
}

void Form1::SetCboRecLineListIndex(int index) {
    if (index < 0 || index >= controls_.cboRecLine.ListCount()) {
        controls_.cboRecLine.ShowListIndex(-1);
        return;
    }
    controls_.cboRecLine.ShowListIndex(index);
    cboRecLine_Click();
}

void Form1::cboDev_Click() {
    WaveInRecorder* recorder = controller_->clsRecorder();
    if (recorder == nullptr) return;  // the window has unloaded
    controls_.cboRecLine.Clear();
    if (!recorder->SelectDevice(controls_.cboDev.ListIndex())) {
        // The line list stays empty and the stored device stays.
        showMessage(services_.boxes, services_.appTitle, std::string(kCouldNotSelectDevice));
        return;
    }
    deviceShownByDefault_ = false;
    FillLineList();
    SaveSetting(services_.settings, settings::kDevice, form::ListText(controls_.cboDev));
}

void Form1::cboRecLine_Click() {
    WaveInRecorder* recorder = controller_->clsRecorder();
    if (recorder == nullptr) return;
    if (!recorder->SelectMixerLine(controls_.cboRecLine.ListIndex())) {
        showMessage(services_.boxes, services_.appTitle, std::string(kCouldNotSelectLine));
    }
    // The volume is the line's own, read back rather than remembered.
    controls_.sldVol.ShowValue(recorder->MixerLineVolume());
    sldVol_Scroll();
    // A line of the device shown by default: the device is the user's now too.
    if (std::exchange(deviceShownByDefault_, false)) {
        SaveSetting(services_.settings, settings::kDevice, form::ListText(controls_.cboDev));
    }
    SaveSetting(services_.settings, settings::kLine, form::ListText(controls_.cboRecLine));
}

void Form1::sldVol_Scroll() {
    if (WaveInRecorder* recorder = controller_->clsRecorder()) recorder->SetMixerLineVolume(controls_.sldVol.Value());
    ShowVolumePercent();
}

void Form1::ShowVolumePercent() {
    // Truncated, so the middle (32767) reads 49%.
    const int shown = form::VolumePercent(controls_.sldVol.Value(), controls_.sldVol.Max());
    const std::string percent = std::to_string(shown) + "%";
    controls_.lblVolPer.SetCaption(percent);
    controls_.sldVol.SetValueText(percent);
}

// ---- Threshold and folder ----

void Form1::Slider2_Scroll() {
    // Every write replaces the settings file durably: a drag must not write
    // it dozens of times a second.
    if (thresholdWrite_->enabled()) {
        thresholdWritePending_ = true;
        return;
    }
    thresholdWrite_->setEnabled(true);
    SaveSetting(services_.settings, settings::kSoundLevel, std::to_string(controls_.Slider2.Value()));
}

void Form1::WritePendingThreshold() {
    if (!thresholdWritePending_) {
        thresholdWrite_->setEnabled(false);
        return;
    }
    thresholdWritePending_ = false;
    SaveSetting(services_.settings, settings::kSoundLevel, std::to_string(controls_.Slider2.Value()));
}

void Form1::Text1_Change() { folderSelection_->Text1_Change(); }

// ---- Pre-roll and format ----

void Form1::spnPreRoll_Change() {
    const double seconds = controls_.spnPreRoll.Value();
    controller_->SetPreRoll(seconds);
    SaveSetting(services_.settings, settings::kPreRoll, PreRollText(seconds));
}

void Form1::cboFormat_Click() {
    // The list's entries are the stored words.
    const RecordingFormat format = RecordingFormatFromText(form::ListText(controls_.cboFormat));
    // An open recording keeps its format; the next one gets the new one.
    controller_->UseEncoderForNextFile(MakeEncoder(format, encoderServices()));
    SaveSetting(services_.settings, settings::kFormat, RecordingFormatText(format));
}

EncoderServices Form1::encoderServices() const {
    return EncoderServices{services_.files, services_.streams, services_.formatChooser};
}

// ---- Start-up options ----

void Form1::SetCheck3(bool checked) {
    if (controls_.Check3.Value() == checked) return;
    controls_.Check3.ShowValue(checked);
    Check3_Click();
}

void Form1::SetCheck8(bool checked) {
    if (controls_.Check8.Value() == checked) return;
    controls_.Check8.ShowValue(checked);
    Check8_Click();
}

void Form1::Check3_Click() {
    if (loading_) return;
    if (controls_.Check3.Value()) {
        controls_.Check8.SetVisible(true);
        SaveSetting(services_.settings, settings::kWindowsStartup, settings::kOn);
        if (!mStartUp::AddStartUp(services_.autostart, services_.fileSystem)) {
            // Neither the machine's nor the user's entry could be written: a
            // ticked box would promise a start at logon that never comes.
            services_.log.writeError("The logon entry could not be written");
            showMessage(services_.boxes, services_.appTitle, std::string(kCouldNotStartAtLogon));
            SetCheck3(false);
        }
    } else {
        SetCheck8(false);
        controls_.Check8.SetVisible(false);
        SaveSetting(services_.settings, settings::kWindowsStartup, settings::kOff);
        if (!mStartUp::RemoveStartUp(services_.autostart, services_.fileSystem)) {
            services_.log.writeError("The logon entry could not be removed");
        }
    }
}

// ---- Threshold from the noise ----

void Form1::cmdNoise_Click() {
    if (noise_ || unloading_ || unloaded_) return;
    WaveInRecorder* recorder = controller_->clsRecorder();
    if (recorder == nullptr) return;
    noise_ = std::make_unique<NoiseFloor>();
    // Monitoring's own buffers when it runs; else capture just for this.
    if (!isMonitoring(controller_->state())) {
        if (!recorder->StartRecord(MonitoringController::kSampleRate, MonitoringController::kChannels)) {
            noise_.reset();
            ShowNote(std::string(kNoiseCouldNotListen), true);
            return;
        }
        noiseOwnsCapture_ = true;
    }
    noiseTimer_->setEnabled(true);
    ShowNote(std::string(kNoiseListening), false);
}

void Form1::FinishNoiseFloor(bool cancel) {
    if (!noise_) return;
    // Taken first: what the stop still hands back is not heard.
    const std::unique_ptr<NoiseFloor> heard = std::move(noise_);
    noiseTimer_->setEnabled(false);
    if (std::exchange(noiseOwnsCapture_, false)) {
        if (WaveInRecorder* recorder = controller_->clsRecorder()) (void)recorder->StopRecord();
    }
    if (cancel) return;
    if (heard->heardNothing()) {
        ShowNote(std::string(kNoiseNothingHeard), true);
        return;
    }
    form::SliderControl& slider = controls_.Slider2;
    const NoiseFloor::Setting setting = NoiseFloor::SliderFor(heard->loudest(), slider.Min(), slider.Max());
    slider.ShowValue(setting.sliderValue);
    // Stored as a drag of the slider is.
    Slider2_Scroll();
    const std::string noise = LevelScale::PeakText(std::max(heard->loudest(), 1));
    const std::string threshold = LevelScale::ThresholdText(slider.Value(), slider.Max());
    if (setting.noiseAboveTop) {
        ShowNote("The noise (" + noise + ") reaches above the top of the slider (" + threshold +
                     "): every sound will start a recording.",
                 true);
    } else {
        ShowNote("Noise up to " + noise + ": threshold set to " + threshold + ".", false);
    }
}

// ---- Recent recordings ----

void Form1::OpenRecentRecording(const std::string& path) {
    if (!services_.opener || services_.opener->openFile(path)) return;
    services_.log.writeError("The desktop could not open the recording " + path);
    ShowNote("Could not open " + path.substr(path.rfind('/') + 1) + ".", true);
}

void Form1::OpenRecordingsFolder() {
    if (!services_.opener) return;
    const std::string folder = controls_.Text1.Text();
    if (services_.opener->openFolder(folder)) return;
    services_.log.writeError("The desktop could not open the folder " + folder);
    ShowNote("Could not open the folder " + folder + ".", true);
}

// ---- Options ----

void Form1::cmdOptions_Click() {
    // The tray menu can ask again while the dialog is up.
    if (optionsOpen_ || !controls_.frmOptions || unloading_ || unloaded_) return;
    const std::unique_ptr<OptionsFace> dialog = controls_.frmOptions();
    optionsOpen_ = true;
    bool taken = false;
    try {
        taken = OptionsForm(services_.settings, *controller_).Show(dialog->controls());
    } catch (...) {
        optionsOpen_ = false;
        throw;
    }
    optionsOpen_ = false;
    if (!taken) return;
    // A countdown under way says its new length.
    status_.silenceTimeout = controller_->SilenceTimeout();
    ShowStatusLine();
}

void Form1::Check8_Click() {
    SaveSetting(services_.settings, settings::kMinimized, controls_.Check8.Value() ? settings::kOn : settings::kOff);
}

}  // namespace sonivell
