/*
 * Runs monitoring without a window. HeadlessRecorder serves as the MonitoringController's view: it
 * answers with the stored folder and threshold and turns the controller's state callbacks into log
 * lines. start() must come first: it takes the instance lock, restores folder, threshold,
 * pre-roll, limits, device, line and encoder from the settings, repairs leftovers and presses the
 * controller's button. The controller reaches the settings through StartStopStateKept, which
 * passes reads through and drops writes of the start/stop state. close(), which the destructor
 * also runs, stops capture and releases recorder and encoder a single time.
 */
#include "app/Headless.h"

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

#include "app/HeadlessLog.h"
#include "capture/WaveInRecorder.h"
#include "common/SettingsStore.h"
#include "encoder/Encoder.h"
#include "encoder/RecordingFormat.h"
#include "encoder/RecordingRepair.h"
#include "form/PreRollValue.h"
#include "form/SoundLevelValue.h"
#include "monitor/MonitoringController.h"
#include "monitor/RecordingLimits.h"
#include "platform/InstanceLock.h"
#include "platform/UserFolders.h"

namespace sonivell {

namespace {

// The first of count entries whose name is name, as the window restores a
// stored device or line; -1 when none is.
std::int32_t IndexOfName(std::int32_t count, const std::function<std::string(std::int32_t)>& nameAt,
                         const std::string& name) {
    // Linear search for the first match, so of two entries with the same name the earlier one
    // wins.
    for (std::int32_t i = 0; i < count; ++i) {
        if (nameAt(i) == name) return i;
    }
    return -1;
}

}  // namespace

// The stored settings as they are, but the toggle's "StartStopState" writes
// stay out of the file.
class HeadlessRecorder::StartStopStateKept final : public platform::SettingsStore {
public:
    explicit StartStopStateKept(platform::SettingsStore& store) : store_(store) {}
    std::string read(std::string_view app, std::string_view section, std::string_view key,
                     std::string_view defaultValue) const override {
        return store_.read(app, section, key, defaultValue);
    }
    void write(std::string_view app, std::string_view section, std::string_view key, std::string_view value) override {
        // Only that key is dropped; every other write reaches the wrapped store unchanged.
        if (key == settings::kStartStopState) return;
        store_.write(app, section, key, value);
    }

private:
    platform::SettingsStore& store_;
};

HeadlessRecorder::HeadlessRecorder(HeadlessServices services)
    : services_(services), settings_(std::make_unique<StartStopStateKept>(services.settings)) {
    controller_ = std::make_unique<MonitoringController>(
        MonitorServices{services_.clock, services_.timers, services_.fileSystem, services_.log, *settings_,
                        services_.appTitle, services_.log},
        static_cast<MonitorView&>(*this));
}

HeadlessRecorder::~HeadlessRecorder() { close(); }

HeadlessRecorder::Start HeadlessRecorder::start() {
    // The lock comes first, so a second instance stops before touching the folder or the device.
    if (!services_.instanceLock.tryAcquire()) return Start::AnotherInstance;
    HeadlessLog& log = services_.log;

    folder_ = GetSetting(services_.settings, settings::kText1);
    if (folder_.empty()) {
        const auto desktop = services_.userFolders.specialFolderPath(platform::CSIDL_DESKTOP);
        // A trailing '/' is added when the desktop path lacks one, so the folder can be joined
        // directly with a file name.
        if (desktop && !desktop->empty()) folder_ = *desktop + (desktop->back() == '/' ? "" : "/");
    }
    if (folder_.empty()) {
        log.writeError("No folder for the recordings: choose one in the window first");
        return Start::Failed;
    }
    // What a killed run left with a header a second short.
    (void)RepairRecordings(services_.files, services_.fileSystem, log, folder_);

    // tell sends each complaint from the stored-value readers to the error log.
    const auto tell = [&log](const std::string& text) { log.writeError(text); };
    // level_ is what Slider2Value reports to the controller as the threshold.
    level_ = StoredSoundLevel(services_.settings, tell);
    controller_->SetPreRoll(StoredPreRoll(services_.settings, tell));
    ApplyStoredRecordingLimits(*controller_, services_.settings, tell);

    auto recorder = std::make_unique<WaveInRecorder>(services_.capture);
    // The stored device and line, by name, as the window restores them.
    const std::string device = GetSetting(services_.settings, settings::kDevice);
    const std::string line = GetSetting(services_.settings, settings::kLine);
    // An unknown device is reported and the default input is kept. An unknown line is passed over
    // silently; only a line that is found but cannot be selected is logged.
    if (!device.empty()) {
        const std::int32_t i =
            IndexOfName(recorder->DeviceCount(), [&](std::int32_t k) { return recorder->DeviceName(k); }, device);
        if (i < 0) {
            log.writeError("The device \"" + device + "\" is not there; recording from the default input");
        } else if (!recorder->SelectDevice(i)) {
            log.writeError("The device \"" + device + "\" cannot be selected");
        }
    }
    if (!line.empty()) {
        const std::int32_t i =
            IndexOfName(recorder->MixerLineCount(), [&](std::int32_t k) { return recorder->MixerLineName(k); }, line);
        if (i >= 0 && !recorder->SelectMixerLine(i)) log.writeError("The line \"" + line + "\" cannot be selected");
    }
    controller_->SetRecorder(std::move(recorder));
    // No window, no meter: buffers may come in groups.
    controller_->SetLevelWatched(false);
    controller_->SetEncoder(MakeEncoder(RecordingFormatFromText(GetSetting(services_.settings, settings::kFormat)),
                                        EncoderServices{services_.files, services_.streams, services_.formatChooser}));
    controller_->ResetLevelBuffer();

    // The controller's button toggles monitoring; here it starts it, and the state shows whether
    // it did.
    controller_->PushButton1_Click();
    if (!isMonitoring(controller_->state())) return Start::Failed;  // its message is in the log
    // started_ is set only on success, so close() logs "Monitoring ended" only after a real start.
    started_ = true;
    log.info("Monitoring " + (device.empty() ? std::string("the default input") : "\"" + device + "\"") + " into " +
             folder_ + " at threshold " + std::to_string(level_));
    return Start::Monitoring;
}

void HeadlessRecorder::close() {
    // closing_ blocks re-entry while the controller calls below run, and closed_ makes every later
    // call do nothing.
    if (closed_ || closing_) return;
    closing_ = true;
    if (controller_) {
        const WaveInRecorder* recorder = controller_->clsRecorder();
        // Monitoring is stopped with the same toggle, and only while capture is running.
        if (recorder != nullptr && recorder->IsRecording()) controller_->PushButton1_Click();
        controller_->ReleaseRecorder();
        // Completes an open recording, which is logged as closed.
        controller_->ReleaseEncoder();
    }
    if (started_) services_.log.info("Monitoring ended");
    closing_ = false;
    closed_ = true;
}

void HeadlessRecorder::MonitoringStateChanged(MonitoringState state, const std::string& recordingFile) {
    // openFile_ holds the file last reported. Going from "" to a name logs "Recording"; from one
    // name to another logs "Closed" for the old one, then "Recording"; going back to "" logs only
    // "Closed".
    if (recordingFile != openFile_) {
        if (!openFile_.empty()) services_.log.info("Closed " + openFile_);
        if (!recordingFile.empty()) services_.log.info("Recording " + recordingFile);
        openFile_ = recordingFile;
    }
    // A write error stops monitoring; nobody is there to start it again.
    if (started_ && !closing_ && !closed_ && !isMonitoring(state) && onStopped_) onStopped_();
}

}  // namespace sonivell
