// Form1 on screen: minimising to the tray and back, the pointer, the meter,
// the threshold's label and the status line, and what the controller tells
// the window.
#include "common/LevelMath.h"
#include "desktop/cSysTray.h"
#include "form/Form1.h"
#include "form/LevelScale.h"
#include "monitor/MonitoringController.h"
#include "platform/EventLoop.h"
#include "platform/FileSystem.h"
#include "platform/TrayIcon.h"

namespace sonivell {

// ---- Minimise to the tray, restore ----

void Form1::WindowStateChanged() {
    UpdateOnScreen();
    // A hidden window's state changes (start-up's minimise, the restore
    // below) are no resize the user sees.
    if (controls_.window.IsVisible()) RunUserHandler("Form_Resize", [&] { Form_Resize(); });
}

void Form1::Form_Resize() {
    form::WindowControl& window = controls_.window;
    if (!window.IsMinimized() || trayNoticeShown_) return;
    // Without a tray the window stays minimised: hidden, nothing could bring it back.
    if (!services_.trayIcon.isSystemTrayAvailable()) return;
    window.Hide();
    // A window never shown (a start in the tray) gets no hide event.
    UpdateOnScreen();
    // Back at its normal size when shown again; hidden, it still counts as
    // minimised. Only the window's own state: asking the desktop's window to
    // leave the minimised state would map it again (X11 de-iconifies so).
    window.MarkMinimized(false);
    trayNoticeShown_ = true;
    if (tray_) tray_->ShowBalloon(std::string(kTrayNotice), std::string(kProductTitle), 5, true);
}

bool Form1::countsAsMinimized() const { return controls_.window.IsHidden() || controls_.window.IsMinimized(); }

void Form1::cSysTray1_MouseDblClick(std::int16_t button, std::int32_t /*id*/) {
    if (button != 1 || !countsAsMinimized()) return;
    BringToFront();
}

void Form1::cSysTray1_Activate(std::int32_t /*id*/) { BringToFront(); }

void Form1::ShowRequested() {
    if (unloading_ || unloaded_) return;
    if (loading_ || !shownAfterLoad_) {
        // Not shown yet: ShowAfterLoad shows it.
        showRequested_ = true;
        return;
    }
    RunUserHandler("ShowRequested", [&] { BringToFront(); });
}

void Form1::HideToTray() {
    if (unloading_ || unloaded_ || !services_.trayIcon.isSystemTrayAvailable()) return;
    controls_.window.Hide();
    UpdateOnScreen();
}

void Form1::BringToFront() {
    if (unloading_ || unloaded_) return;
    // Called for: no more waiting for a tray.
    trayWait_->setEnabled(false);
    controls_.window.BringToFront();
}

// ---- Pointer shapes ----

void Form1::Form_MouseMove() { MouseMoveOver("Form1"); }
void Form1::Frame1_MouseMove() { MouseMoveOver("Frame1"); }
void Form1::Frame2_MouseMove() { MouseMoveOver("Frame2"); }
void Form1::Frame3_MouseMove() { MouseMoveOver("Frame3"); }
void Form1::Frame6_MouseMove() { MouseMoveOver("Frame6"); }
void Form1::Text1_MouseMove() { MouseMoveOver("Text1"); }
void Form1::PushButton1_MouseMove() { MouseMoveOver("PushButton1"); }
void Form1::PushButton9_MouseMove() { MouseMoveOver("PushButton9"); }

void Form1::MouseMoveOver(std::string_view control) {
    if (const std::optional<MousePointerShape> shape = PointerShapeOver(control)) pointer_.moveOver(*shape);
}

// ---- What the controller sees ----

void Form1::SetPushButton1Caption(const std::string& caption) {
    controls_.PushButton1.SetCaption(caption);
    // The tray menu's entry follows the button.
    services_.trayIcon.setMenuText(kTrayMenuMonitoring, caption);
}

std::string Form1::Text1Text() const { return controls_.Text1.Text(); }

std::int32_t Form1::Slider2Value() const { return controls_.Slider2.Value(); }

std::int32_t Form1::Slider2Max() const { return controls_.Slider2.Max(); }

void Form1::SetProgressBar1Value(std::int32_t value) {
    form::LevelMeterControl& meter = controls_.ProgressBar1;
    // Nobody sees a hidden meter, and an unchanged value needs no repaint.
    if (!controls_.window.IsVisible() || meter.Value() == value) return;
    meter.SetValue(value);
    // The watchdog and the stop empty the meter without a peak.
    if (value == 0) meter.ClearPeak();
}

void Form1::SetLevelPeak(std::int32_t peak) {
    if (!controls_.window.IsVisible()) return;
    controls_.ProgressBar1.SetPeak(peak, services_.clock.now());
}

// ---- What the window says it is doing ----

void Form1::ShowThreshold() {
    const std::int32_t value = controls_.Slider2.Value();
    const std::int32_t maximum = controls_.Slider2.Max();
    controls_.ProgressBar1.SetThresholdPeak(Threshold(value, maximum));
    const std::string level = LevelScale::ThresholdText(value, maximum);
    controls_.lblThreshold.SetCaption(level);
    controls_.Slider2.SetValueText(level);
    const std::string tip = LevelScale::ThresholdToolTip(value, maximum);
    controls_.lblThreshold.SetToolTipText(tip);
    controls_.Slider2.SetToolTipText(tip);
}

void Form1::MonitoringStateChanged(MonitoringState state, const std::string& recordingFile) {
    const bool started = isMonitoring(state) && !isMonitoring(status_.state);
    const bool newFile = !recordingFile.empty() && recordingFile != status_.recordingFile;
    // The count is of this run of monitoring (a file it resumes counts too).
    if (started) status_.recordings = hasOpenFile(state) && !newFile ? 1 : 0;
    if (newFile) {
        ++status_.recordings;
        recordingOpenedAt_ = services_.clock.now();
    }
    if (isMonitoring(state)) startFailure_.clear();
    status_.state = state;
    status_.recordingFile = recordingFile;
    if (controller_) status_.silenceTimeout = controller_->SilenceTimeout();
    status_.elapsed = std::chrono::duration_cast<std::chrono::seconds>(services_.clock.now() - recordingOpenedAt_);
    ShowTrayState();
    ShowStatusLine();
}

void Form1::InputDeadChanged(bool dead) {
    inputDead_ = dead;
    if (dead && tray_ && tray_->InTray() && services_.trayIcon.isSystemTrayAvailable()) {
        // No wait: the tray decides how long it stays.
        tray_->ShowBalloon(std::string(kNoInputNotice), std::string(kProductTitle), 0, false);
    }
    ShowStatusLine();
}

void Form1::ShortRecordingsDropped(int count) {
    status_.shortDropped = count;
    ShowStatusLine();
}

void Form1::InputHeard(std::int32_t peak, std::uint64_t frames) {
    if (noise_ && noise_->hear(peak, frames)) RunUserHandler("cmdNoise_Click", [&] { FinishNoiseFloor(); });
}

void Form1::RecordingFileFinished(const std::string& file, std::uint64_t frames) {
    recent_.finished(file, frames);
    SetUpTrayMenu();
}

void Form1::RecordingFileDeleted(const std::string& file) {
    if (recent_.deleted(file)) SetUpTrayMenu();
}

void Form1::ShowNote(std::string text, bool warning) {
    note_ = std::move(text);
    noteWarning_ = warning;
    noteTimer_->setEnabled(false);
    noteTimer_->setEnabled(true);
    ShowStatusLine();
}

void Form1::MonitoringStartFailed(const std::string& why) {
    startFailure_ = why;
    ShowStatusLine();
}

void Form1::ShowTrayState() {
    if (!tray_) return;
    using Activity = platform::TrayIcon::Activity;
    const Activity activity = hasOpenFile(status_.state) ? Activity::Recording
                              : isMonitoring(status_.state) ? Activity::Listening
                                                            : Activity::Idle;
    tray_->setTrayIcon(services_.trayIcon.activityIcon(activity));
    tray_->setTrayTip(TrayTipText(kProductTitle, status_));
}

void Form1::ShowStatusLine() {
    if (!controls_.window.IsVisible()) return;
    // Without a tray the balloon cannot carry the notice: the line does, in red.
    if (!startFailure_.empty()) {
        controls_.lblStatus.Show(startFailure_, true);
        return;
    }
    const bool notice = inputDead_ && !services_.trayIcon.isSystemTrayAvailable();
    if (!notice && noTrayNoticeTicks_ > 0) {
        controls_.lblStatus.Show(std::string(kNoTrayNotice), true);
        return;
    }
    if (!notice && !note_.empty()) {
        controls_.lblStatus.Show(note_, noteWarning_);
        return;
    }
    controls_.lblStatus.Show(notice ? std::string(kNoInputNotice) : StatusLineText(status_), notice);
}

void Form1::StatusTick() {
    if (countsAsMinimized()) return;
    if (noTrayNoticeTicks_ > 0) --noTrayNoticeTicks_;
    status_.elapsed = std::chrono::duration_cast<std::chrono::seconds>(services_.clock.now() - recordingOpenedAt_);
    status_.freeBytes = services_.fileSystem.freeBytes(controls_.Text1.Text());
    ShowStatusLine();
}

void Form1::UpdateOnScreen() {
    // A minimised or hidden window shows no meter and no status line: the
    // device may then hold buffers back and wake us less often, and nobody
    // reads the line's clock or its questions to the disk. Decided from the
    // window's state, not from show and hide events alone: a start in the
    // tray is shown and minimised without a hide event.
    const bool onScreen = !countsAsMinimized();
    const bool wasOnScreen = statusTimer_->enabled();
    controller_->SetLevelWatched(onScreen);
    statusTimer_->setEnabled(onScreen);
    // Back on screen: the line as it is now, not as it was a tick ago.
    if (onScreen && !wasOnScreen) StatusTick();
}

}  // namespace sonivell
