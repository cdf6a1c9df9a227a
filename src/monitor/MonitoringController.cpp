#include "monitor/MonitoringController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <utility>

#include "capture/WaveInRecorder.h"
#include "common/AppTitle.h"
#include "common/EncoderStatus.h"
#include "common/ErrorReport.h"
#include "common/SettingsStore.h"
#include "common/LevelMath.h"
#include "encoder/Encoder.h"
#include "monitor/FolderExists.h"
#include "monitor/MonitorView.h"
#include "monitor/OutputPath.h"
#include "platform/EventLog.h"
#include "platform/EventLoop.h"
#include "platform/FileSystem.h"

namespace sonivell {

namespace {
constexpr std::size_t kInitialLevelSamples = 1024;
constexpr std::size_t kFrameBytes = 4;  // 16-bit stereo
constexpr std::uint64_t kBytesPerSecond = 44100 * kFrameBytes;
// Room beyond the pre-roll for the triggering buffer itself.
constexpr std::uint64_t kPreRollSlackBytes = kBytesPerSecond;
// The encoder takes at most a second of input per call.
constexpr std::size_t kWriteChunkBytes = kBytesPerSecond;

constexpr std::uint64_t kFreeSpaceCheckFrames =
    static_cast<std::uint64_t>(MonitoringController::kSampleRate) * MonitoringController::kFreeSpaceCheck.count() / 1000;

std::uint64_t framesOf(double seconds) {
    return static_cast<std::uint64_t>(std::llround(seconds * MonitoringController::kSampleRate));
}

std::string secondsText(std::uint64_t frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(frames) / MonitoringController::kSampleRate);
    return text;
}

std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, std::max<std::size_t>(slash, 1));
}

void checkRange(double value, double low, double high, const char* what, const char* unit) {
    if (!(value >= low && value <= high)) {
        throw std::out_of_range("Invalid property value: " + std::string(what) + " of " + numberText(value) + " " +
                                unit + " is outside " + numberText(low) + " to " + numberText(high));
    }
}

std::span<const std::uint8_t> bytesOf(const std::vector<std::int16_t>& samples, std::int32_t length) {
    return {reinterpret_cast<const std::uint8_t*>(samples.data()), static_cast<std::size_t>(length)};
}
}  // namespace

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
      Timer1_(services.timers, kStaleLevel, [this] { Timer1_Timer(); }),
      Timer2_(services.timers, kSilenceTimeout, [this] { Timer2_Timer(); }) {
    silenceSeconds_ = std::chrono::duration<double>(kSilenceTimeout).count();
    silenceFrames_ = framesOf(silenceSeconds_);
    ResetLevelBuffer();
}

MonitoringController::~MonitoringController() = default;

void MonitoringController::SetRecorder(std::unique_ptr<WaveInRecorder> recorder) {
    ReleaseRecorder();
    recorder_ = std::move(recorder);
    if (recorder_) {
        recorder_->SetGotData([this](std::span<std::int16_t> samples, std::int32_t& bytesRecorded) {
            clsRecorder_GotData(samples, bytesRecorded);
        });
        recorder_->SetBufferCount(std::max(recorder_->BufferCount(), kHandBackBuffers));
        SetLevelWatched(levelWatched_);
    }
}

void MonitoringController::SetLevelWatched(bool watched) {
    levelWatched_ = watched;
    if (recorder_) recorder_->SetHandBackInterval(watched ? std::chrono::milliseconds(0) : kUnwatchedHandBack);
}

void MonitoringController::SetEncoder(std::unique_ptr<Encoder> encoder) {
    ReleaseEncoder();
    encoder_ = std::move(encoder);
}

void MonitoringController::ReleaseRecorder() {
    if (!recorder_) return;
    if (handlerDepth_ == 0) {
        // What the device still holds comes here before it goes.
        recorder_->StopRecord();
        recorder_.reset();
        return;
    }
    // The engine may be on the stack below us (a buffer or the meter refresh
    // that opened a message box): stop it now, destroy it with the controller.
    recorder_->StopRecord();
    releasedRecorders_.push_back(std::move(recorder_));
}

void MonitoringController::ReleaseEncoder() {
    std::vector<std::string> files = std::move(earlierFiles_);
    earlierFiles_.clear();
    if (!recordingFile_.empty()) files.push_back(recordingFile_);
    // Destroying the encoder completes an open file.
    encoder_.reset();
    nextEncoder_.reset();
    recordingFile_.clear();
    recordingFolder_.clear();
    setFilePhase(FilePhase::None);
    // Quitting ends the recording: a click is dropped as at its silence.
    if (!files.empty() && !writeFailed_) DropIfShort(std::move(files));
}

void MonitoringController::SetPreRoll(double seconds) {
    if (!(seconds >= 0 && seconds <= kPreRollLimitSeconds)) {
        throw std::out_of_range("Invalid property value: a pre-roll of " + std::to_string(seconds) +
                                " s is outside 0 to 30");
    }
    const std::uint64_t bytes = static_cast<std::uint64_t>(std::llround(seconds * kSampleRate)) * kFrameBytes;
    preRollSeconds_ = seconds;
    if (bytes == preRollBytes_) return;
    preRollBytes_ = bytes;
    // A change while monitoring applies from now on: the ring starts over
    // at its new size (an open file holds nothing in it anyway).
    if (isMonitoring(state_)) {
        preRoll_.reset(static_cast<std::size_t>(preRollBytes_ + kPreRollSlackBytes), kFrameBytes);
        latestStart_ = preRoll_.end();
        latestEnd_ = latestStart_;
    }
}

void MonitoringController::SetSilenceTimeout(double seconds) {
    checkRange(seconds, kSilenceTimeoutMinSeconds, kSilenceTimeoutMaxSeconds, "a silence timeout", "s");
    silenceSeconds_ = seconds;
    silenceFrames_ = framesOf(seconds);
    Timer2_.setInterval(std::chrono::milliseconds(std::llround(seconds * 1000)));
}

void MonitoringController::SetMinimumSound(double seconds) {
    checkRange(seconds, 0, kMinimumSoundLimitSeconds, "a minimum sound", "s");
    minimumSoundSeconds_ = seconds;
    minimumSoundFrames_ = framesOf(seconds);
}

void MonitoringController::SetMaximumLength(double minutes) {
    checkRange(minutes, 0, kMaximumLengthLimitMinutes, "a maximum length", "minutes");
    maximumLengthMinutes_ = minutes;
    maximumFileFrames_ = framesOf(minutes * 60);
}

void MonitoringController::SetKeepFree(double gigabytes) {
    checkRange(gigabytes, 0, kKeepFreeLimitGigabytes, "a free space to keep", "GB");
    keepFreeGigabytes_ = gigabytes;
    keepFreeBytes_ = static_cast<std::uint64_t>(std::llround(gigabytes * 1e9));
    framesToSpaceCheck_ = 0;  // a change is looked at with the next buffer
}

void MonitoringController::ResetLevelBuffer() { levelSamples_.assign(kInitialLevelSamples, 0); }

WaveInRecorder& MonitoringController::engine() {
    if (!recorder_) throw std::logic_error("Object variable not set (the capture engine has been released)");
    return *recorder_;
}

void MonitoringController::Message(std::string_view text) {
    showMessage(services_.boxes, services_.appTitle, std::string(text));
}

// ---- The state ----

void MonitoringController::setState(MonitoringState next) {
    // The countdown starts at the end of the first silent buffer.
    if (isTrailing(next) && !isTrailing(state_)) trailingFrames_ = 0;
    state_ = next;
    // Enabling a running timer keeps its countdown: five seconds from the
    // first silent moment, not from the latest.
    Timer2_.setEnabled(isTrailing(next));
    reportState();
}

void MonitoringController::reportState() {
    if (reportedState_ == state_ && reportedFile_ == recordingFile_) return;
    reportedState_ = state_;
    reportedFile_ = recordingFile_;
    view_.MonitoringStateChanged(state_, recordingFile_);
}

void MonitoringController::setMonitoring(bool on) {
    using enum MonitoringState;
    switch (state_) {
        case Idle:
        case Listening: setState(on ? Listening : Idle); break;
        case Recording:
        case StoppedRecording: setState(on ? Recording : StoppedRecording); break;
        case Trailing:
        case StoppedTrailing: setState(on ? Trailing : StoppedTrailing); break;
    }
}

void MonitoringController::setFilePhase(FilePhase phase) {
    using enum MonitoringState;
    const bool on = isMonitoring(state_);
    switch (phase) {
        case FilePhase::None: setState(on ? Listening : Idle); break;
        case FilePhase::Open: setState(on ? Recording : StoppedRecording); break;
        case FilePhase::Trailing: setState(on ? Trailing : StoppedTrailing); break;
    }
}

// ---- The toggle ----

void MonitoringController::PushButton1_Click() {
    HandlerScope scope(*this);
    ErrorReport report(services_.boxes, std::string(kToggleLocation));

    // [100] The folder test guards only starting: stopping must always work,
    // also when the folder has gone meanwhile.
    const bool folderExists =
        report.test(100, [&] { return Main::FolderExists(services_.fileSystem, view_.Text1Text()); });
    if (report.test(102, [&] { return !isMonitoring(state_); })) {
        if (!folderExists) {
            report.step(128, [&] { Message(kFolderMissing); });
            return;
        }
        if (report.test(104, [&] { return !engine().StartRecord(kSampleRate, kChannels); })) {
            // The box keeps its words; the log and the window say why.
            const std::string why = engine().StartFailure();
            if (!why.empty()) {
                services_.log.writeError(why);
                view_.MonitoringStartFailed(why);
            }
            report.step(106, [&] { Message(kCouldNotStart); });
            return;
        }
        // A new start gets its own first failure message, and a fresh level.
        initFailureReported_ = false;
        writeFailed_ = false;
        lastBufferAt_ = services_.clock.now();
        watchdogArmedAt_ = lastBufferAt_;
        // The pre-roll holds only what this run captures.
        preRoll_.reset(static_cast<std::size_t>(preRollBytes_ + kPreRollSlackBytes), kFrameBytes);
        latestStart_ = preRoll_.end();
        latestEnd_ = latestStart_;
        deadInput_.reset();
        framesToSpaceCheck_ = 0;
        setMonitoring(true);
        report.step(108, [&] { view_.SetPushButton1Caption(std::string(kStopCaption)); });
        report.step(110, [&] { Timer1_.setInterval(staleAfter()); });
        report.step(112, [&] { Timer1_.setEnabled(true); });
        report.step(114, [&] { SaveSetting(services_.settings, settings::kStartStopState, settings::kOn); });
    } else {
        if (report.test(116, [&] { return !engine().StopRecord(); })) {
            report.step(118, [&] { Message(kCouldNotStop); });
            return;
        }
        setMonitoring(false);
        // Nothing is listened to now: no input can be called dead.
        if (deadInput_.dead()) {
            deadInput_.reset();
            view_.InputDeadChanged(false);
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

void MonitoringController::clsRecorder_GotData(std::span<std::int16_t> samples, std::int32_t& bytesRecorded) {
    HandlerScope scope(*this);
    // The level tick measures the copy; the engine's array goes back to the
    // device when this returns. Same size every time, so no allocation.
    levelSamples_.assign(samples.begin(), samples.end());
    lastBufferAt_ = services_.clock.now();
    const std::int32_t length =
        std::clamp<std::int32_t>(bytesRecorded, 0, static_cast<std::int32_t>(levelSamples_.size() * 2));
    const bool capturing = recorder_ && recorder_->IsRecording();
    // Only what the device wrote this time is heard: past it the array
    // holds an earlier fill, and the short buffer a stop hands back would
    // otherwise open a recording of sound that has long gone.
    const auto delivered = static_cast<std::size_t>(length) / 2;
    const auto [leftPeak, rightPeak] = StereoPeaks(std::span<const std::int16_t>(levelSamples_).first(delivered));
    const std::int32_t peak = std::max(leftPeak, rightPeak);
    if (capturing) view_.InputHeard(peak, delivered / static_cast<std::size_t>(kChannels));
    if (capturing && isMonitoring(state_)) {
        if (lastBufferAt_ - watchdogArmedAt_ >= kWatchdogRearm) ArmWatchdog(staleAfter());
        view_.SetLevelPeak(peak);
        view_.SetProgressBar1Value(std::min(peak, kMeterMaximum));
        switch (deadInput_.feed(peak, delivered / static_cast<std::size_t>(kChannels))) {
            case DeadInputWatch::Change::Dead: view_.InputDeadChanged(true); break;
            case DeadInputWatch::Change::Alive: view_.InputDeadChanged(false); break;
            case DeadInputWatch::Change::None: break;
        }
    }

    // After a failed write nothing more is written, also not what the stop
    // that followed it still delivers.
    if (writeFailed_) return;

    // The channels' peaks, each at least 1 (a silent buffer is not below
    // every threshold).
    const std::int32_t left = std::max(leftPeak, 1);
    const std::int32_t right = std::max(rightPeak, 1);
    const std::int32_t threshold = Threshold(view_.Slider2Value(), view_.Slider2Max());
    const bool sound = left >= threshold || right >= threshold;

    // The silence countdown in captured frames: a buffer that ends past it
    // comes after the file would have closed, one by one or held back.
    const auto frames = static_cast<std::uint64_t>(length) / kFrameBytes;
    if (capturing && encoder_ && isTrailing(state_) && trailingFrames_ + frames > silenceFrames_) CloseRecording();
    // Room is made before the buffer is written.
    if (capturing && isMonitoring(state_) && keepFreeBytes_ > 0 && !KeepFreeSpace(frames)) return;

    latestStart_ = preRoll_.end();
    latestEnd_ = latestStart_ + static_cast<std::uint64_t>(length);
    if (!capturing || !encoder_ || !hasOpenFile(state_)) {
        // Kept for the recording this or a later buffer may open: it begins
        // with the triggering buffer, after the pre-roll.
        preRoll_.push(bytesOf(levelSamples_, length));
        if (capturing && isMonitoring(state_)) Judge(sound);
        return;
    }

    // Asked of the open file itself: a renamed or moved folder still holds it.
    if (encoder_->OutputDeleted() && !ReplaceDeletedFile()) {
        OnWriteError();
        return;
    }
    const bool wasTrailing = isTrailing(state_);
    if (!Append(bytesOf(levelSamples_, length), latestStart_)) return;
    if (isMonitoring(state_)) Judge(sound);
    if (wasTrailing && isTrailing(state_)) trailingFrames_ += frames;
}

bool MonitoringController::heldBack() const {
    return recorder_ && recorder_->IsRecording() && recorder_->HandBackInterval().count() > 0;
}

std::chrono::milliseconds MonitoringController::staleAfter() const {
    return heldBack() ? recorder_->HandBackInterval() + kStaleLevel : kStaleLevel;
}

std::chrono::microseconds MonitoringController::capturedAgo(std::uint64_t position) const {
    const std::uint64_t frames = (latestEnd_ > position ? latestEnd_ - position : 0) / kFrameBytes;
    const std::chrono::microseconds inStream(static_cast<std::int64_t>(frames * 1'000'000 / kSampleRate));
    return (recorder_ ? recorder_->CapturedAgo() : std::chrono::microseconds(0)) + inStream;
}

void MonitoringController::Judge(bool sound) {
    if (sound) {
        if (hasOpenFile(state_)) {
            setFilePhase(FilePhase::Open);  // sound cancels a running countdown
            soundEnd_ = recordingFrames_;
        } else {
            OpenRecording(latestStart_ >= preRollBytes_ ? latestStart_ - preRollBytes_ : 0);
        }
    } else if (hasOpenFile(state_)) {
        // The countdown runs from the first silent buffer; later ones leave it running.
        setFilePhase(FilePhase::Trailing);
    }
}

bool MonitoringController::Write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty() && encoder_ && hasOpenFile(state_)) {
        const std::span<const std::uint8_t> piece = bytes.first(std::min(bytes.size(), kWriteChunkBytes));
        std::int32_t used = 0;
        if (encoder_->Encode(piece.data(), static_cast<std::int32_t>(piece.size()), used) ==
            EncoderStatus::WriteFailed) {
            OnWriteError();
            return false;
        }
        fileFrames_ += piece.size() / kFrameBytes;
        recordingFrames_ += piece.size() / kFrameBytes;
        bytes = bytes.subspan(piece.size());
    }
    return true;
}

bool MonitoringController::Append(std::span<const std::uint8_t> bytes, std::uint64_t at) {
    while (!bytes.empty()) {
        if (!encoder_ || !hasOpenFile(state_)) return false;
        std::size_t piece = bytes.size();
        if (maximumFileFrames_ > 0) {
            // The longest file ends where it ends, inside a buffer if need be.
            if (fileFrames_ >= maximumFileFrames_ && !ContinueInNewFile(at)) return false;
            piece = static_cast<std::size_t>(
                std::min<std::uint64_t>(piece, (maximumFileFrames_ - fileFrames_) * kFrameBytes));
        }
        // A file never outgrows what its format can hold: before it would,
        // it is finished and the rest, whole, goes to the next one.
        if (fileFrames_ > 0 && encoder_->WouldOverflow(static_cast<std::int32_t>(piece))) {
            if (!ContinueInNewFile(at)) return false;
            continue;
        }
        if (!Write(bytes.first(piece))) return false;
        bytes = bytes.subspan(piece);
        at += piece;
    }
    return true;
}

bool MonitoringController::ContinueInNewFile(std::uint64_t at) {
    // The state stays as it is: the recording, and a running countdown, go on.
    (void)encoder_->EncoderClose();
    view_.RecordingFileFinished(recordingFile_, fileFrames_);
    earlierFiles_.push_back(recordingFile_);
    if (nextEncoder_) encoder_ = std::move(nextEncoder_);
    fileFrames_ = 0;
    const std::string path = FreeRecordingPath(capturedAgo(at));
    if (encoder_->EncoderInit(kSampleRate, kChannels, path) != EncoderStatus::Success) {
        recordingFile_.clear();
        recordingFolder_.clear();
        earlierFiles_.clear();
        setFilePhase(FilePhase::None);
        EncoderRefused();
        return false;
    }
    recordingFile_ = path;
    recordingFolder_ = folderOf(path);
    reportState();
    return true;
}

void MonitoringController::DropIfShort(std::vector<std::string> files) {
    const std::uint64_t sound = soundEnd_ > soundStart_ ? soundEnd_ - soundStart_ : 0;
    if (minimumSoundFrames_ == 0 || sound >= minimumSoundFrames_) return;
    bool dropped = false;
    for (const std::string& file : files) {
        // An earlier file of it may have gone already to keep free space.
        if (!services_.fileSystem.modificationTime(file)) continue;
        if (services_.fileSystem.removeFile(file)) {
            dropped = true;
            view_.RecordingFileDeleted(file);
            services_.log.writeError("Deleted " + file + ": " + secondsText(sound) +
                                     " s of sound, shorter than the minimum of " + numberText(minimumSoundSeconds_) +
                                     " s");
        } else {
            services_.log.writeError("Could not delete the short recording " + file);
        }
    }
    if (!dropped) return;
    ++shortDropped_;
    view_.ShortRecordingsDropped(shortDropped_);
}

bool MonitoringController::KeepFreeSpace(std::uint64_t frames) {
    if (framesToSpaceCheck_ > frames) {
        framesToSpaceCheck_ -= frames;
        return true;
    }
    framesToSpaceCheck_ = kFreeSpaceCheckFrames;
    const std::string folder = view_.Text1Text();
    const auto enough = [&] {
        const std::optional<std::uint64_t> free = services_.fileSystem.freeBytes(folder);
        // A file system that cannot be asked is left alone.
        return !free || *free >= keepFreeBytes_;
    };
    if (enough()) return true;
    const std::string open = baseName(recordingFile_);
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const std::string& name : OldestRecordingsFirst(services_.fileSystem.filesInFolder(folder))) {
        if (name == open) continue;
        const std::string path = prefix + name;
        if (!services_.fileSystem.removeFile(path)) {
            services_.log.writeError("Could not delete the old recording " + path);
            continue;
        }
        view_.RecordingFileDeleted(path);
        services_.log.writeError("Deleted the oldest recording " + path + " to keep " +
                                 numberText(keepFreeGigabytes_) + " GB free");
        if (enough()) return true;
    }
    services_.log.writeError("Less than " + numberText(keepFreeGigabytes_) + " GB free in " + folder +
                             " and no older recording left to delete");
    OnWriteError();
    return false;
}

bool MonitoringController::ReplaceDeletedFile() {
    // The folder deleted and made again at the same path (a cleanup script,
    // a sync tool): the take goes on in a new file there.
    if (recordingFolder_.empty() || !Main::FolderExists(services_.fileSystem, recordingFolder_)) return false;
    const std::string deleted = recordingFile_;
    // The new file begins with the buffer in hand.
    const std::string path = FreeRecordingPath(capturedAgo(latestStart_));
    (void)encoder_->EncoderClose();
    if (encoder_->EncoderInit(kSampleRate, kChannels, path) != EncoderStatus::Success) {
        recordingFile_.clear();
        recordingFolder_.clear();
        setFilePhase(FilePhase::None);
        return false;
    }
    recordingFile_ = path;
    fileFrames_ = 0;
    reportState();
    view_.RecordingFileDeleted(deleted);
    services_.log.writeError("The recording " + deleted + " was deleted while open; recording goes on in " + path);
    return true;
}

void MonitoringController::OnWriteError() {
    writeFailed_ = true;
    if (isMonitoring(state_)) {
        PushButton1_Click();
    } else if (recorder_ && recorder_->IsRecording()) {
        // Capture without monitoring: the toggle would start, so stop it here.
        recorder_->StopRecord();
    }
    // The file is finished before the user is told, so a header is complete
    // whatever happens while the box is open.
    CloseRecording(Ending::Failed);
    if (writeErrorBoxOpen_) return;
    writeErrorBoxOpen_ = true;
    Message(kWriteError);
    writeErrorBoxOpen_ = false;
}

// ---- The watchdog ----

void MonitoringController::Timer1_Timer() {
    HandlerScope scope(*this);
    // Buffers arm it again only now and then: when the last one came less
    // than kStaleLevel ago, the rest of that is still to wait.
    const auto quiet = services_.clock.now() - lastBufferAt_;
    if (quiet < staleAfter()) {
        ArmWatchdog(staleAfter() - quiet);
        return;
    }
    if (Timer1_.interval() != staleAfter()) ArmWatchdog(staleAfter());
    // Nothing for a second: the device went away (capture stopped on its
    // own) or stopped delivering. Silence, unless the threshold is so low
    // that even silence counts as sound.
    view_.SetProgressBar1Value(0);
    const bool capturing = recorder_ && recorder_->IsRecording();
    const bool silenceIsSound = 1 >= Threshold(view_.Slider2Value(), view_.Slider2Max());
    if (hasOpenFile(state_) && !isTrailing(state_) && (!capturing || !silenceIsSound)) {
        setFilePhase(FilePhase::Trailing);
    }
}

void MonitoringController::ArmWatchdog(std::chrono::milliseconds interval) {
    watchdogArmedAt_ = services_.clock.now();
    if (Timer1_.interval() == interval) {
        Timer1_.restart();
    } else {
        Timer1_.setInterval(interval);
    }
}

void MonitoringController::UseEncoderForNextFile(std::unique_ptr<Encoder> encoder) {
    if (hasOpenFile(state_)) {
        nextEncoder_ = std::move(encoder);
    } else {
        SetEncoder(std::move(encoder));
    }
}

bool MonitoringController::OpenRecording(std::uint64_t from) {
    // A format chosen while a file was open applies from the next file on.
    if (nextEncoder_) encoder_ = std::move(nextEncoder_);
    if (!encoder_) return false;
    const std::string path = FreeRecordingPath(capturedAgo(std::max(from, preRoll_.oldest())));
    if (encoder_->EncoderInit(kSampleRate, kChannels, path) != EncoderStatus::Success) {
        EncoderRefused();
        return false;
    }
    initFailureReported_ = false;
    recordingFile_ = path;
    recordingFolder_ = folderOf(path);
    earlierFiles_.clear();
    recordingFrames_ = 0;
    fileFrames_ = 0;
    setFilePhase(FilePhase::Open);
    // The pre-roll, the triggering buffer and what came after it, once.
    bool written = true;
    preRoll_.read(from, [&](std::span<const std::uint8_t> piece) {
        if (written) written = Write(piece);
    });
    preRoll_.clear();
    // The sound begins with the triggering buffer, the last one written.
    const std::uint64_t trigger = (latestEnd_ - latestStart_) / kFrameBytes;
    soundEnd_ = recordingFrames_;
    soundStart_ = recordingFrames_ > trigger ? recordingFrames_ - trigger : 0;
    latestStart_ = preRoll_.end();
    return written && hasOpenFile(state_);
}

void MonitoringController::EncoderRefused() {
    // Every tick with sound tries again; the user hears about it once per
    // run of failures instead of under a pile of boxes.
    if (initFailureReported_) return;
    initFailureReported_ = true;
    Message(kCouldNotInitEncoder);
}

std::string MonitoringController::FreeRecordingPath(std::chrono::microseconds ago) const {
    const std::string extension = encoder_ ? encoder_->Extension() : std::string("wav");
    const std::string path = RecordingPath(view_.Text1Text(), services_.clock.localTimeAgo(ago), extension);
    // Names repeat when the clock goes back (daylight saving, a corrected
    // clock) or a file rolls over within its first second: an earlier
    // recording is never replaced, the new one gets a number.
    if (!services_.fileSystem.modificationTime(path)) return path;
    const std::string stem = path.substr(0, path.size() - extension.size() - 1);
    for (int n = 2;; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")." + extension;
        if (!services_.fileSystem.modificationTime(candidate)) return candidate;
    }
}

void MonitoringController::CloseRecording(Ending ending) {
    // A pre-roll never reaches back into the recording that closes.
    preRoll_.clear();
    latestStart_ = preRoll_.end();
    std::vector<std::string> files = std::move(earlierFiles_);
    earlierFiles_.clear();
    if (!recordingFile_.empty()) files.push_back(recordingFile_);
    const std::string closing = std::exchange(recordingFile_, std::string());
    recordingFolder_.clear();
    if (encoder_) (void)encoder_->EncoderClose();
    if (!closing.empty()) view_.RecordingFileFinished(closing, fileFrames_);
    // Reported once the file is complete.
    setFilePhase(FilePhase::None);
    // A failure says nothing of how long the sound was.
    if (ending == Ending::Ended && !files.empty()) DropIfShort(std::move(files));
}

// ---- The silence timeout ----

void MonitoringController::Timer2_Timer() {
    HandlerScope scope(*this);
    // While buffers come they end the file themselves, when its captured
    // silence is complete; the timer ends it only when none come (capture
    // stopped, or the device stopped delivering).
    const bool delivering = recorder_ && recorder_->IsRecording() && isMonitoring(state_) &&
                            services_.clock.now() - lastBufferAt_ < staleAfter();
    if (delivering) return;
    CloseRecording();
}

}  // namespace sonivell
