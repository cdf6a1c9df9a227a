#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/Timer.h"
#include "monitor/DeadInputWatch.h"
#include "monitor/MonitoringState.h"
#include "monitor/PreRollRing.h"

namespace sonivell {

class AppTitle;
class Encoder;
class MonitorView;
class WaveInRecorder;
namespace platform {
class Clock;
class EventLog;
class FileSystem;
class MessageBoxes;
class SettingsStore;
class Timers;
}  // namespace platform

// The services the controller uses; none is owned, all outlive it.
struct MonitorServices {
    platform::Clock& clock;
    platform::Timers& timers;
    platform::FileSystem& fileSystem;
    platform::MessageBoxes& boxes;
    platform::SettingsStore& settings;
    const AppTitle& appTitle;
    platform::EventLog& log;
};

// The monitoring controller: the Start/Stop toggle, the buffer handler, the
// watchdog and the silence timeout that turn captured buffers into
// recordings. It owns its state: the button's caption follows the state and
// is never read back.
//
// The level can change only when a buffer arrives, so every decision (the
// trigger, the first silent moment that starts the countdown, sound that
// cancels it, the meter) is made when a buffer is delivered, from that
// buffer; nothing polls while monitoring. Timer1 is the watchdog: a device
// that delivers nothing for kStaleLevel counts as silent; buffers keep it
// from ticking.
//
// It owns the capture engine and the encoder once the main window has handed
// them over (start-up), and releases them at shutdown. Everything runs on
// the GUI thread; handlers nest wherever messages are pumped (the meter
// refresh, message boxes).
class MonitoringController {
public:
    static constexpr std::int32_t kSampleRate = 44100;
    static constexpr std::int16_t kChannels = 2;
    // The silence that ends a recording, unless the user chose another
    // (SetSilenceTimeout).
    static constexpr std::chrono::milliseconds kSilenceTimeout{5000};
    static constexpr double kSilenceTimeoutMinSeconds = 1;
    static constexpr double kSilenceTimeoutMaxSeconds = 600;
    // The longest "shortest recording", file and free space a user can ask for.
    static constexpr double kMinimumSoundLimitSeconds = 60;
    static constexpr double kMaximumLengthLimitMinutes = 1440;
    static constexpr double kKeepFreeLimitGigabytes = 1000;
    // Free space is asked at most once per this much captured audio.
    static constexpr std::chrono::milliseconds kFreeSpaceCheck{5000};
    // No buffer for this long counts as silence (a device that stopped
    // delivering must not hold a file open forever): Timer1's interval.
    static constexpr std::chrono::milliseconds kStaleLevel{1000};
    // A buffer arms the watchdog again only when it was armed this long ago
    // or more: a restart with every buffer cost more than the rest of the
    // buffer's judgement, and a tick while buffers come would cost a wake-up.
    static constexpr std::chrono::milliseconds kWatchdogRearm{250};
    // While nobody watches the level, the device hands buffers back this
    // often instead of one by one: one wake-up of capture and of the GUI
    // thread per interval instead of per buffer. A stop loses nothing of
    // what the device holds, and names come from the capture clock, so the
    // interval costs only the watchdog's reach (kStaleLevel after a group
    // that did not come).
    static constexpr std::chrono::milliseconds kUnwatchedHandBack{2000};
    // Enough 10240-byte buffers (58 ms) for one such interval, the one being
    // filled and a device period to spare.
    static constexpr std::int32_t kHandBackBuffers =
        static_cast<std::int32_t>(kUnwatchedHandBack.count() * 44100 / 1000 / 2560) + 6;
    // The longest pre-roll a user can ask for.
    static constexpr double kPreRollLimitSeconds = 30.0;

    static constexpr std::string_view kStartCaption = "Start Monitoring";
    static constexpr std::string_view kStopCaption = "Stop Monitoring";
    static constexpr std::string_view kToggleLocation = "in Sonivell2021/08/31.Form1.PushButton1_Click ";
    static constexpr std::string_view kFolderMissing = "Folder does not exist. Please select another folder.";
    static constexpr std::string_view kCouldNotStart = "Could not start monitoring!";
    static constexpr std::string_view kCouldNotStop = "Could not stop monitoring!";
    static constexpr std::string_view kCouldNotInitEncoder = "Could not init the encoder!";
    static constexpr std::string_view kWriteError = "Write error (no disk space left?)!";

    // view: the main window's controls; not owned, outlives the controller.
    MonitoringController(MonitorServices services, MonitorView& view);
    ~MonitoringController();
    MonitoringController(const MonitoringController&) = delete;
    MonitoringController& operator=(const MonitoringController&) = delete;

    // Takes the capture engine (clsRecorder) and routes its buffers here.
    void SetRecorder(std::unique_ptr<WaveInRecorder> recorder);
    // Takes the encoder (clsEncoder): any Encoder, WAV today.
    void SetEncoder(std::unique_ptr<Encoder> encoder);
    // The encoder of the next recording (the format chosen in the window): at
    // once when no file is open, else when the open one has closed.
    void UseEncoderForNextFile(std::unique_ptr<Encoder> encoder);
    // Releases the engine (which stops capture). Called from inside a
    // handler of this controller (a close request while a message box is
    // open), capture stops at once and the object itself goes with the
    // controller, since it may still be on the stack.
    void ReleaseRecorder();
    // Releases the encoder, which completes an open file.
    void ReleaseEncoder();
    // How much sound before the triggering buffer a new recording begins
    // with: 0 (only the triggering buffer on) to kPreRollLimitSeconds.
    // A change while monitoring applies at once: what the ring held before
    // it is dropped. Throws std::out_of_range for anything else.
    void SetPreRoll(double seconds);
    [[nodiscard]] double PreRoll() const { return preRollSeconds_; }
    // The silence that ends a recording, kSilenceTimeoutMinSeconds to
    // kSilenceTimeoutMaxSeconds, counted in captured frames (and Timer2's
    // interval when no buffers come). A running countdown keeps the frames
    // it has counted; Timer2 starts over. Throws std::out_of_range for
    // anything else.
    void SetSilenceTimeout(double seconds);
    [[nodiscard]] double SilenceTimeout() const { return silenceSeconds_; }
    // A recording whose sound (from its triggering buffer to the end of its
    // last loud buffer) is shorter than this is deleted when it ends; 0
    // keeps all. 0 to kMinimumSoundLimitSeconds, else std::out_of_range.
    void SetMinimumSound(double seconds);
    [[nodiscard]] double MinimumSound() const { return minimumSoundSeconds_; }
    // No file holds more than this: the recording goes on in a new file from
    // the next frame. 0 (none) to kMaximumLengthLimitMinutes, else
    // std::out_of_range.
    void SetMaximumLength(double minutes);
    [[nodiscard]] double MaximumLength() const { return maximumLengthMinutes_; }
    // While monitoring, the free space kept in the recordings' folder by
    // deleting our oldest recordings there; with none left, monitoring stops
    // as at a full disk. 0 (off) to kKeepFreeLimitGigabytes (10^9 bytes),
    // else std::out_of_range.
    void SetKeepFree(double gigabytes);
    [[nodiscard]] double KeepFree() const { return keepFreeGigabytes_; }
    // Recordings deleted for being shorter than the minimum, since the
    // controller was made.
    [[nodiscard]] int ShortRecordingsDropped() const { return shortDropped_; }
    // Whether someone watches the level (the window is on screen): then the
    // device hands back every buffer as it fills, for a live meter; else it
    // may hold them kUnwatchedHandBack. What is recorded is the same.
    void SetLevelWatched(bool watched);

    // Null before SetRecorder / SetEncoder and after the release.
    [[nodiscard]] WaveInRecorder* clsRecorder() const { return recorder_.get(); }
    [[nodiscard]] Encoder* clsEncoder() const { return encoder_.get(); }

    // The handlers.
    void PushButton1_Click();
    void clsRecorder_GotData(std::span<std::int16_t> samples, std::int32_t& bytesRecorded);
    // The watchdog: no buffer came for kStaleLevel.
    void Timer1_Timer();
    void Timer2_Timer();

    // The level buffer (intLevelBuffer) = 1024 zero samples, the state
    // before the first buffer.
    void ResetLevelBuffer();

    [[nodiscard]] MonitoringState state() const { return state_; }
    [[nodiscard]] Timer& Timer1() { return Timer1_; }
    [[nodiscard]] Timer& Timer2() { return Timer2_; }
    // True while a file is open (blnRecording).
    [[nodiscard]] bool blnRecording() const { return hasOpenFile(state_); }
    // A copy of the latest buffer, measured by the level tick.
    [[nodiscard]] const std::vector<std::int16_t>& intLevelBuffer() const { return levelSamples_; }
    // The file being recorded; empty when none.
    [[nodiscard]] const std::string& RecordingFile() const { return recordingFile_; }
    // Every sample of the last 30 s of monitoring was exactly zero.
    [[nodiscard]] bool inputDead() const { return deadInput_.dead(); }

private:
    class HandlerScope;

    // The one place the state changes. Entering a trailing state starts the
    // silence countdown (a running one keeps counting); leaving it stops it.
    void setState(MonitoringState next);
    void setMonitoring(bool on);
    enum class FilePhase { None, Open, Trailing };
    void setFilePhase(FilePhase phase);
    // The device holds buffers back: they come in groups, late.
    [[nodiscard]] bool heldBack() const;
    // Starts the watchdog's countdown of interval from now.
    void ArmWatchdog(std::chrono::milliseconds interval);
    // How long without a buffer means the device stopped delivering: a
    // second, after the group that was due when buffers are held back.
    [[nodiscard]] std::chrono::milliseconds staleAfter() const;
    // How long ago the frame at a stream position (of the pre-roll's
    // stream, up to the end of the latest buffer) was captured.
    [[nodiscard]] std::chrono::microseconds capturedAgo(std::uint64_t position) const;
    // Tells the view of a new state or recording file (once per change).
    void reportState();

    WaveInRecorder& engine();
    // The decision for one delivered buffer, from its peaks.
    void Judge(bool sound);
    // Opens the next recording, named for when its first frame was
    // captured, and writes into it what the pre-roll holds from `from` on
    // (the triggering buffer less the pre-roll); false (with the message,
    // once per run of failures) when the encoder refuses.
    bool OpenRecording(std::uint64_t from);
    // The encoder would not make a file: told once per run of refusals.
    void EncoderRefused();
    // Appends captured bytes to the open file in pieces the encoder takes;
    // false after a write error (handled).
    bool Write(std::span<const std::uint8_t> bytes);
    // Appends the buffer in hand, which begins at stream position `at`,
    // going on in a new file wherever the open one reaches its longest or
    // the most its format holds; false when nothing more can be written.
    bool Append(std::span<const std::uint8_t> bytes, std::uint64_t at);
    // The open file is complete; the recording goes on in a new one whose
    // first frame is at stream position `at`. False (and no file open) when
    // the new one cannot be made.
    bool ContinueInNewFile(std::uint64_t at);
    // Deletes the files of a recording that just ended when its sound was
    // shorter than the minimum.
    void DropIfShort(std::vector<std::string> files);
    // Keeps the free space asked for, at most every kFreeSpaceCheck of audio;
    // false when monitoring stopped for want of it.
    bool KeepFreeSpace(std::uint64_t frames);
    // The open file was deleted: going on in a new file in the same folder
    // when that exists again. False when it does not (or refuses a file).
    bool ReplaceDeletedFile();
    // A name for a new recording whose first frame was captured `ago`
    // before now, that names no existing file.
    std::string FreeRecordingPath(std::chrono::microseconds ago) const;
    // Completes the open file. A recording that ended (not one that failed)
    // is judged against the minimum sound.
    enum class Ending { Ended, Failed };
    void CloseRecording(Ending ending = Ending::Ended);
    // A failed write: stop monitoring, complete the file, tell the user once.
    void OnWriteError();
    void Message(std::string_view text);

    MonitorServices services_;
    MonitorView& view_;  // not owned

    Timer Timer1_;
    Timer Timer2_;
    MonitoringState state_ = MonitoringState::Idle;
    std::vector<std::int16_t> levelSamples_;
    std::string recordingFile_;
    MonitoringState reportedState_ = MonitoringState::Idle;
    std::string reportedFile_;
    std::string recordingFolder_;   // the folder part of recordingFile_
    std::chrono::milliseconds lastBufferAt_{0};
    std::chrono::milliseconds watchdogArmedAt_{0};
    bool levelWatched_ = true;
    // Frames appended since the silence countdown began (the end of the
    // first silent buffer): the countdown is kept in captured time, so a
    // file's tail does not depend on when its buffers arrived.
    std::uint64_t trailingFrames_ = 0;
    double preRollSeconds_ = 0;
    double silenceSeconds_ = 5;
    std::uint64_t silenceFrames_ = 0;
    double minimumSoundSeconds_ = 0;
    std::uint64_t minimumSoundFrames_ = 0;
    double maximumLengthMinutes_ = 0;
    std::uint64_t maximumFileFrames_ = 0;  // 0: no limit
    double keepFreeGigabytes_ = 0;
    std::uint64_t keepFreeBytes_ = 0;
    // Captured frames until free space is asked again; 0: at the next buffer.
    std::uint64_t framesToSpaceCheck_ = 0;
    // The recording under way, in its own frames across all its files: where
    // its triggering buffer begins and its last loud buffer ends, and the
    // files it filled before the open one.
    std::uint64_t recordingFrames_ = 0;
    std::uint64_t soundStart_ = 0;
    std::uint64_t soundEnd_ = 0;
    std::vector<std::string> earlierFiles_;
    std::uint64_t fileFrames_ = 0;  // frames in the open file
    int shortDropped_ = 0;
    std::uint64_t preRollBytes_ = 0;
    PreRollRing preRoll_;
    // Where the latest buffer starts and ends in the pre-roll's stream (a
    // buffer that went to a file starts at the ring's end).
    std::uint64_t latestStart_ = 0;
    std::uint64_t latestEnd_ = 0;
    DeadInputWatch deadInput_;
    bool initFailureReported_ = false;
    bool writeErrorBoxOpen_ = false;
    // A write failed: nothing more is written until monitoring starts again,
    // also not what the stop still delivers.
    bool writeFailed_ = false;

    int handlerDepth_ = 0;
    std::unique_ptr<Encoder> encoder_;
    std::unique_ptr<Encoder> nextEncoder_;
    std::unique_ptr<WaveInRecorder> recorder_;
    std::vector<std::unique_ptr<WaveInRecorder>> releasedRecorders_;  // stopped, kept until the end
};

}  // namespace sonivell
