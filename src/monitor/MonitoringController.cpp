#include "monitor/MonitoringController.h"

#include <algorithm>
#include <stdexcept>

#include "capture/WaveInRecorder.h"
#include "common/AppTitle.h"
#include "common/EncoderStatus.h"
#include "common/ErrorReport.h"
#include "common/SettingsStore.h"
#include "encoder/EncoderWAV.h"
#include "monitor/LevelMath.h"
#include "monitor/FolderExists.h"
#include "monitor/MonitorView.h"
#include "monitor/OutputPath.h"
#include "platform/EventLoop.h"
#include "platform/FileSystem.h"

namespace sonivell {

namespace {
constexpr std::size_t kInitialLevelSamples = 1024;
}

// Counts the controller's handlers on the stack: an engine released while
// one runs may itself be further down the stack (it delivered the buffer).
class MonitoringController::HandlerScope {
public:
    explicit HandlerScope(MonitoringController& owner) : owner_(owner) { ++owner_.handlerDepth_; }
    ~HandlerScope() { --owner_.handlerDepth_; }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

private:
    MonitoringController& owner_;
};

MonitoringController::MonitoringController(MonitorServices services, MonitorView& view)
    : services_(services),
      view_(view),
      Timer1_(services.timers, kLevelTick, [this] { Timer1_Timer(); }),
      Timer2_(services.timers, kSilenceTimeout, [this] { Timer2_Timer(); }) {
    ResetLevelBuffer();
}

MonitoringController::~MonitoringController() = default;

void MonitoringController::SetRecorder(std::unique_ptr<WaveInRecorder> recorder) {
    ReleaseRecorder();
    clsRecorder_ = std::move(recorder);
    if (clsRecorder_) {
        clsRecorder_->SetGotData(
            [this](std::span<std::int16_t> intBuffer, std::int32_t& lngLen) { clsRecorder_GotData(intBuffer, lngLen); });
    }
}

void MonitoringController::SetEncoder(std::unique_ptr<EncoderWAV> encoder) {
    ReleaseEncoder();
    clsEncoder_ = std::move(encoder);
}

void MonitoringController::ReleaseRecorder() {
    if (!clsRecorder_) return;
    if (handlerDepth_ == 0) {
        clsRecorder_.reset();
        return;
    }
    // The engine may be on the stack below us (a buffer or the meter refresh
    // that opened a message box): stop it now, destroy it with the controller.
    clsRecorder_->StopRecord();
    releasedRecorders_.push_back(std::move(clsRecorder_));
}

void MonitoringController::ReleaseEncoder() {
    // Destroying the encoder completes an open file.
    clsEncoder_.reset();
    blnRecording_ = false;
    recordingFile_.clear();
    recordingFolder_.clear();
    Timer2_.setEnabled(false);
}

void MonitoringController::ResetLevelBuffer() { intLevelBuffer_.assign(kInitialLevelSamples, 0); }

WaveInRecorder& MonitoringController::recorder() {
    if (!clsRecorder_) throw std::logic_error("Object variable not set (the capture engine has been released)");
    return *clsRecorder_;
}

void MonitoringController::Message(std::string_view text) {
    showMessage(services_.boxes, services_.appTitle, std::string(text));
}

// ---- The toggle ----

void MonitoringController::PushButton1_Click() {
    HandlerScope scope(*this);
    ErrorReport report(services_.boxes, std::string(kToggleLocation));

    // [100] The folder test guards only starting: stopping must always work,
    // also when the folder has gone meanwhile.
    const bool folderExists =
        report.test(100, [&] { return Main::FolderExists(services_.fileSystem, view_.Text1Text()); });
    if (report.test(102, [&] { return view_.PushButton1Caption() == kStartCaption; })) {
        if (!folderExists) {
            report.step(128, [&] { Message(kFolderMissing); });
            return;
        }
        if (report.test(104, [&] { return !recorder().StartRecord(kSampleRate, kChannels); })) {
            report.step(106, [&] { Message(kCouldNotStart); });
            return;
        }
        // A new start gets its own first failure message, and a fresh level.
        initFailureReported_ = false;
        lastBufferAt_ = services_.clock.now();
        report.step(108, [&] { view_.SetPushButton1Caption(std::string(kStopCaption)); });
        report.step(110, [&] { Timer1_.setInterval(kLevelTick); });
        report.step(112, [&] { Timer1_.setEnabled(true); });
        report.step(114, [&] { SaveSetting(services_.settings, settings::kStartStopState, settings::kOn); });
    } else {
        if (report.test(116, [&] { return !recorder().StopRecord(); })) {
            report.step(118, [&] { Message(kCouldNotStop); });
            return;
        }
        report.step(120, [&] { view_.SetPushButton1Caption(std::string(kStartCaption)); });
        report.step(122, [&] { Timer1_.setInterval(std::chrono::milliseconds(0)); });
        report.step(124, [&] {
            Timer1_.setEnabled(false);
            view_.SetProgressBar1Value(0);
        });
        report.step(126, [&] { SaveSetting(services_.settings, settings::kStartStopState, settings::kOff); });
    }
}

// ---- Buffers ----

void MonitoringController::clsRecorder_GotData(std::span<std::int16_t> intBuffer, std::int32_t& lngLen) {
    HandlerScope scope(*this);
    // The level tick measures the copy; the engine's array goes back to the
    // device when this returns. Same size every time, so no allocation.
    intLevelBuffer_.assign(intBuffer.begin(), intBuffer.end());
    lastBufferAt_ = services_.clock.now();

    if (!clsRecorder_ || !clsRecorder_->IsRecording() || !clsEncoder_ || !blnRecording_) return;

    // Where the folder has gone, the writes would land in a deleted file.
    if (!recordingFolder_.empty() && !Main::FolderExists(services_.fileSystem, recordingFolder_)) {
        OnWriteError();
        return;
    }
    const std::int32_t length =
        std::clamp<std::int32_t>(lngLen, 0, static_cast<std::int32_t>(intLevelBuffer_.size() * 2));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(intLevelBuffer_.data());
    // A file never outgrows its 32-bit sizes: before it would, it is
    // finished and this buffer, whole, opens the next one.
    if (clsEncoder_->WouldOverflow(length)) {
        CloseRecording();
        if (!OpenRecording()) return;
    }
    std::int32_t used = 0;
    const EncoderStatus status = clsEncoder_->Encode(bytes, length, used);
    if (status == EncoderStatus::WriteFailed) OnWriteError();
}

void MonitoringController::OnWriteError() {
    if (view_.PushButton1Caption() == kStartCaption) {
        // Not through the toggle: with this caption it would start.
        if (clsRecorder_ && clsRecorder_->IsRecording()) clsRecorder_->StopRecord();
    } else {
        PushButton1_Click();
    }
    // The file is finished before the user is told, so a header is complete
    // whatever happens while the box is open.
    CloseRecording();
    if (writeErrorBoxOpen_) return;
    writeErrorBoxOpen_ = true;
    Message(kWriteError);
    writeErrorBoxOpen_ = false;
}

// ---- The level tick ----

void MonitoringController::Timer1_Timer() {
    HandlerScope scope(*this);
    if (!clsRecorder_ || !clsRecorder_->IsRecording()) {
        // The engine stopped on its own (the device went away) while
        // monitoring: let the silence timeout complete an open file.
        if (blnRecording_) Timer2_.setEnabled(true);
        return;
    }

    std::int32_t L = ChannelPeak(intLevelBuffer_, 0, 2);
    std::int32_t R = ChannelPeak(intLevelBuffer_, 1, 2);
    if (services_.clock.now() - lastBufferAt_ > kStaleLevel) L = R = 0;
    if (L == 0) L = 1;
    if (R == 0) R = 1;
    const std::int32_t T = Threshold(view_.Slider2Value(), view_.Slider2Max());

    // Buffers already announced arrive inside this call.
    clsRecorder_->JustMonitor();
    if (!clsRecorder_ || !clsRecorder_->IsRecording()) return;  // stopped meanwhile (write error, close)
    view_.SetProgressBar1Value(clsRecorder_->MeterLevel());

    if (L >= T || R >= T) {
        Timer2_.setEnabled(false);
        if (!blnRecording_) OpenRecording();
    } else if (blnRecording_) {
        // Enabling a running timer keeps its countdown: five seconds from the
        // first silent tick.
        Timer2_.setEnabled(true);
    }
}

bool MonitoringController::OpenRecording() {
    if (!clsEncoder_) return false;
    const std::string path = FreeRecordingPath();
    if (clsEncoder_->EncoderInit(kSampleRate, kChannels, path) != EncoderStatus::Success) {
        // Every tick with sound tries again; the user hears about it once
        // per run of failures instead of under a pile of boxes.
        if (!initFailureReported_) {
            initFailureReported_ = true;
            Message(kCouldNotInitEncoder);
        }
        return false;
    }
    initFailureReported_ = false;
    blnRecording_ = true;
    recordingFile_ = path;
    const auto slash = path.rfind('/');
    recordingFolder_ = slash == std::string::npos ? std::string() : path.substr(0, std::max<std::size_t>(slash, 1));
    return true;
}

std::string MonitoringController::FreeRecordingPath() const {
    const std::string path = RecordingPath(view_.Text1Text(), services_.clock.localTime());
    // Names repeat when the clock goes back (daylight saving, a corrected
    // clock) or a file rolls over within its first second: an earlier
    // recording is never replaced, the new one gets a number.
    if (!services_.fileSystem.modificationTime(path)) return path;
    const std::string stem = path.substr(0, path.size() - 4);  // without ".wav"
    for (int n = 2;; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ").wav";
        if (!services_.fileSystem.modificationTime(candidate)) return candidate;
    }
}

void MonitoringController::CloseRecording() {
    blnRecording_ = false;
    recordingFile_.clear();
    recordingFolder_.clear();
    if (clsEncoder_) (void)clsEncoder_->EncoderClose();
    Timer2_.setEnabled(false);
}

// ---- The silence timeout ----

void MonitoringController::Timer2_Timer() {
    HandlerScope scope(*this);
    CloseRecording();
}

}  // namespace sonivell
