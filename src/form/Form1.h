#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "capture/CaptureServices.h"
#include "common/Timer.h"
#include "form/Controls.h"
#include "form/MousePointer.h"
#include "form/NoiseFloor.h"
#include "form/OptionsForm.h"
#include "form/RecentRecordings.h"
#include "form/StatusLine.h"
#include "monitor/MonitorView.h"

namespace sonivell {

class AppTitle;
struct EncoderServices;
class cSysTray;
class MonitoringController;
class OutputFolderSelection;
namespace platform {
class Clock;
class ConversionStreams;
class DesktopOpener;
class EventLog;
class EventLoop;
class FileSystem;
class Files;
class FolderDialog;
class FormatChooser;
class InstanceLock;
class Autostart;
class MessageBoxes;
class SkinFramework;
class SettingsStore;
class ShowRequests;
class TrayIcon;
class UserFolders;
class Timers;
}  // namespace platform

// Everything the main window works with. None is owned; all outlive the
// window. The program passes the real platform, tests the simulated one.
struct Form1Services {
    platform::Clock& clock;
    platform::Timers& timers;
    platform::EventLoop& loop;
    platform::MessageBoxes& boxes;
    platform::EventLog& log;
    platform::FileSystem& fileSystem;
    platform::SettingsStore& settings;
    AppTitle& appTitle;
    // For the capture engine clsRecorder.
    CaptureServices capture;
    // For the encoder clsEncoder.
    platform::Files& files;
    platform::ConversionStreams& streams;
    platform::FormatChooser& formatChooser;
    // For the output folder: the browse dialog and the user's desktop.
    platform::FolderDialog& folderDialog;
    platform::UserFolders& specialFolders;
    // One running instance per user.
    platform::InstanceLock& instanceLock;
    // The tray icon cSysTray1.
    platform::TrayIcon& trayIcon;
    // The logon entry of Check3 ("Load this software on startup"; on Windows
    // "... on Windows startup"), which gives the box its caption.
    platform::Autostart& autostart;
    // The skin component SkinFramework1 (it skins the window the face gives).
    platform::SkinFramework& skinFramework;
    // Ends the program once the window has unloaded (the real program leaves
    // its event loop); may be empty.
    std::function<void()> endProgram;
    // Where a later start of the program asks this one to show its window;
    // may be null (no such requests).
    platform::ShowRequests* showRequests = nullptr;
    // Opens a recent recording and the recordings' folder from the tray
    // menu; may be null (the menu has no such entries).
    platform::DesktopOpener* opener = nullptr;
};

// The controls of the form, by the names the system gives them. A face
// builds them (from the one layout, Form1.ui); none is owned here and all
// outlive the form.
struct Form1Controls {
    form::WindowControl& window;  // Form1 itself
    form::ButtonControl& PushButton1;
    form::ListControl& cboDev;
    form::ListControl& cboRecLine;
    form::SliderControl& sldVol;
    form::LabelControl& lblVolPer;
    form::SliderControl& Slider2;
    form::LabelControl& lblThreshold;
    form::NumberControl& spnPreRoll;
    form::TextControl& Text1;
    form::ButtonControl& PushButton9;
    form::ListControl& cboFormat;
    form::CheckControl& Check3;
    form::CheckControl& Check8;
    form::LevelMeterControl& ProgressBar1;
    form::StatusLineControl& lblStatus;
    // Added to the system's window; null (empty) where a face has none yet.
    form::ButtonControl* cmdOptions = nullptr;  // "Options…", beside the folder
    form::ButtonControl* cmdNoise = nullptr;    // "Set from noise", beside the threshold
    OptionsFaceFactory frmOptions;              // the Options dialog
};

// The main window's logic, the same under every face. It owns the
// monitoring controller (which holds the capture engine and the encoder for
// the whole run), the output folder selection and the tray icon control,
// and knows its controls only through Form1Controls.
//
// Construction only wires the controls. Form_Load() is the program's
// start-up, ShowAfterLoad() what the desktop does with the window after it,
// Form_QueryUnload() the orderly close (run by the close box, a signal or the
// session ending; at most once) and Form_Unload() the end of the program.
//
// Assigning a control's value from the program runs its handler before the
// assignment returns (the Set* helpers); user actions run the same handlers
// through the controls' events. A handler run by the user that fails is
// logged and the window goes on; run from start-up, its failure reaches
// start-up's error report.
class Form1 final : private MonitorView {
public:
    static constexpr std::string_view kProductTitle = "Sonivell";
    static constexpr std::string_view kLoadLocation = "in Sonivell2021/08/31.Form1.Form_Load ";
    static constexpr std::string_view kUnloadLocation = "in Sonivell2021/08/31.Form1.Form_QueryUnload ";
    static constexpr std::string_view kCouldNotSelectDevice = "Couldn't select device!";
    static constexpr std::string_view kCouldNotSelectLine = "Couldn't select mixer line!";
    static constexpr std::string_view kCouldNotStartAtLogon = "Couldn't set up the start at logon!";
    static constexpr std::string_view kTrayNotice =
        "has been minimized to the system tray.\r\nClick on the blue 'T' icon (T for Tarnwheel) to bring the software back.";
    static constexpr std::string_view kCursorFile = "HAND-M.CUR";
    // The status line's word when "Start in system tray" finds no tray.
    static constexpr std::string_view kNoTrayNotice =
        "No system tray on this desktop: \"Start in system tray\" shows the window instead.";
    // How long the line keeps it, in the status line's ticks.
    static constexpr int kNoTrayNoticeTicks = 15;
    // "Start in system tray" waits this long for a tray that is not there
    // yet (a panel starting at logon beside the program) before it shows
    // the window, looking every kTrayLookInterval.
    static constexpr std::chrono::milliseconds kTrayWait{10000};
    static constexpr std::chrono::milliseconds kTrayLookInterval{500};
    // The tray icon's context menu; the second entry follows PushButton1.
    static constexpr std::string_view kTrayMenuShow = "Show Sonivell";
    // Where a minimise cannot reach the tray (a Wayland desktop tells the
    // program nothing of it), the menu takes the window there.
    static constexpr std::string_view kTrayMenuHide = "Hide Sonivell";
    static constexpr std::size_t kTrayMenuMonitoring = 2;
    static constexpr std::string_view kTrayMenuQuit = "Quit";
    static constexpr std::string_view kTrayMenuOptions = "Options\u2026";
    static constexpr std::string_view kTrayMenuFolder = "Open Recordings Folder";
    // How long a note of the window's own (the noise's threshold) stays on
    // the status line.
    static constexpr std::chrono::milliseconds kNoteTime{10000};
    static constexpr std::string_view kNoiseListening = "Listening to the noise for 3 s\u2026";
    static constexpr std::string_view kNoiseCouldNotListen = "Could not open the input to listen to the noise.";
    static constexpr std::string_view kNoiseNothingHeard = "No sound came from the input: the threshold stays.";
    static constexpr std::int32_t kSlider2Initial = 12000;
    // The status line's running clock and free space are refreshed this
    // often, and only while the window is shown.
    static constexpr std::chrono::milliseconds kStatusInterval{1000};

    using MousePointerShape = sonivell::MousePointerShape;

    Form1(Form1Services services, Form1Controls controls);
    ~Form1() override;
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    // Start-up: ends at once when another instance runs; otherwise restores
    // every setting, the device and the line, resumes monitoring when it was
    // on, and leaves the window minimised when "Start in system tray" is set.
    void Form_Load();
    // After start-up, as the desktop shows a loaded window: a window left
    // minimised goes straight to the tray (never shown), or to the task list
    // when the desktop has no tray; any other is shown.
    void ShowAfterLoad();
    // The orderly close: stops monitoring, releases the engine and the
    // encoder (which completes an open file), removes the tray icon, lets
    // pending events run. Never refuses; a second call does nothing.
    void Form_QueryUnload();
    // Ends the program: the tray control goes (ending a balloon's wait), the
    // window hides and the program's event loop ends.
    void Form_Unload();

    // True when start-up ended at once because another instance runs.
    [[nodiscard]] bool endedAtStart() const { return endedAtStart_; }
    [[nodiscard]] bool unloaded() const { return unloaded_; }
    [[nodiscard]] bool ended() const { return ended_; }
    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] bool trayNoticeShown() const { return trayNoticeShown_; }
    // Hidden in the tray or minimised in the task list.
    [[nodiscard]] bool countsAsMinimized() const;

    // ---- Handlers ----
    void PushButton1_Click();
    void PushButton9_Click();
    void cboDev_Click();
    void cboDev_Change() { cboDev_Click(); }
    void cboRecLine_Click();
    void cboRecLine_Change() { cboRecLine_Click(); }
    void sldVol_Scroll();
    void Slider2_Scroll();
    void Text1_Change();
    // The pre-roll spin box and the format list (the next recording's encoder).
    void spnPreRoll_Change();
    void cboFormat_Click();
    void Check3_Click();
    void Check8_Click();
    // The Options dialog (the button beside the folder, the tray menu): the
    // recording limits, taken at once and stored. One at a time.
    void cmdOptions_Click();
    // "Set from noise": listens to the input for NoiseFloor::kListen (through
    // monitoring's buffers, or capture of its own when monitoring is off)
    // and sets the threshold NoiseFloor::kMarginDb above the loudest buffer,
    // stored as a drag of the slider would; the status line says what came of it.
    void cmdNoise_Click();
    // The tray menu's recent recordings and its folder entry.
    void OpenRecentRecording(const std::string& path);
    void OpenRecordingsFolder();
    void Form_Resize();
    void cSysTray1_MouseDblClick(std::int16_t button, std::int32_t id);
    // A StatusNotifierItem host's click on the icon: no double-click can come there.
    void cSysTray1_Activate(std::int32_t id);
    // Brings the window forward: shown, not minimised, raised and active
    // (the tray, its menu's "Show Sonivell", a later start of the program).
    // Nothing once the window unloads.
    void BringToFront();
    // Takes the shown window to the tray (its menu's "Hide Sonivell"); nothing
    // without a tray, where nothing could bring it back.
    void HideToTray();
    // Pointer moves over the window and the controls that set the pointer.
    void Form_MouseMove();
    void Frame1_MouseMove();
    void Frame2_MouseMove();
    void Frame3_MouseMove();
    void Frame6_MouseMove();
    void Text1_MouseMove();
    void PushButton1_MouseMove();
    void PushButton9_MouseMove();

    void FillDeviceList();
    void FillLineList();

    // ---- Assignments from the program (each runs the control's handler) ----
    // Selects item index of cboDev (-1: none); runs cboDev_Click on a selection.
    void SetCboDevListIndex(int index);
    // Selects item index of cboRecLine (-1: none); runs cboRecLine_Click on a selection.
    void SetCboRecLineListIndex(int index);
    // Sets the check box; its handler runs when the state changes.
    void SetCheck3(bool checked);
    void SetCheck8(bool checked);

    [[nodiscard]] MousePointerShape MousePointer() const { return pointer_.shape(); }
    void SetMousePointer(MousePointerShape shape) { pointer_.set(shape); }

    [[nodiscard]] MonitoringController& controller() { return *controller_; }
    [[nodiscard]] OutputFolderSelection& folderSelection() { return *folderSelection_; }
    // Null once the window has unloaded.
    [[nodiscard]] cSysTray* trayControl() { return tray_.get(); }

    // The status line's facts as the window last heard them.
    [[nodiscard]] const StatusFacts& status() const { return status_; }
    // The dead-input notice is up (see InputDeadChanged).
    [[nodiscard]] bool inputDeadNoticeShown() const { return inputDead_; }
    // The last recordings of this run, newest first.
    [[nodiscard]] const RecentRecordings& recentRecordings() const { return recent_; }
    // "Set from noise" is listening.
    [[nodiscard]] bool listeningToNoise() const { return noise_ != nullptr; }
    // Why monitoring could not start, while the status line says it.
    [[nodiscard]] const std::string& startFailure() const { return startFailure_; }

private:
    // MonitorView
    void SetPushButton1Caption(const std::string& caption) override;
    [[nodiscard]] std::string Text1Text() const override;
    [[nodiscard]] std::int32_t Slider2Value() const override;
    [[nodiscard]] std::int32_t Slider2Max() const override;
    void SetProgressBar1Value(std::int32_t value) override;
    void SetLevelPeak(std::int32_t peak) override;
    void MonitoringStateChanged(MonitoringState state, const std::string& recordingFile) override;
    void InputDeadChanged(bool dead) override;
    void ShortRecordingsDropped(int count) override;
    void InputHeard(std::int32_t peak, std::uint64_t frames) override;
    void RecordingFileFinished(const std::string& file, std::uint64_t frames) override;
    void RecordingFileDeleted(const std::string& file) override;
    void MonitoringStartFailed(const std::string& why) override;

    // The controls' events and the window's, to the handlers.
    void ConnectControls();
    // The window's state changed: what is on screen, and the resize handler.
    void WindowStateChanged();
    // The close box: the orderly close, then the end.
    void WindowClosing();
    // The threshold slider's value in dBFS beside it and on the meter.
    void ShowThreshold();
    // The status line from status_ (the free space as last asked); only
    // while the window is shown.
    void ShowStatusLine();
    // The tray's picture and tip for the current state.
    void ShowTrayState();
    // The status timer's tick: the clock of the open recording and the free space.
    void StatusTick();
    // Whether the meter and the status line are on screen (not
    // countsAsMinimized): the controller's hand-back and the status timer
    // follow it.
    void UpdateOnScreen();

    [[nodiscard]] EncoderServices encoderServices() const;
    // Fills cboRecLine with the selected device's lines, none chosen.
    void ListMixerLines();
    // Shows the device monitoring records from when none was chosen (the
    // system's default), its line and its volume, storing and setting nothing.
    void ShowDefaultDevice();
    // The volume label for the volume slider's current value.
    void ShowVolumePercent();
    // The pointer moved over the named control (see kPointerTable).
    void MouseMoveOver(std::string_view control);
    // Runs a handler the user (or the desktop) started: a failure is logged,
    // since such handlers have no report, and the window goes on.
    void RunUserHandler(std::string_view name, const std::function<void()>& handler);
    // The tray icon's context menu, as the tray shows it.
    void SetUpTrayMenu();
    // A later start of the program asked for the window.
    void ShowRequested();
    // Logs a failure in a handler without an error report.
    void LogHandlerFailure(std::string_view handler, const std::exception& e);
    // One look for a tray while "Start in system tray" waits for one.
    void TrayWaitTick();
    // The wait is over without a tray: the window is shown and says why.
    void ShowWithoutTray();
    // Writes the threshold now if a write is due.
    void WritePendingThreshold();
    // "Set from noise" heard enough, or its time ran out: capture of its
    // own stops and the slider moves (cancel: it only stops).
    void FinishNoiseFloor(bool cancel = false);
    // A note on the status line for kNoteTime, in place of the usual line.
    void ShowNote(std::string text, bool warning);

    Form1Services services_;
    Form1Controls controls_;
    std::unique_ptr<MonitoringController> controller_;
    std::unique_ptr<OutputFolderSelection> folderSelection_;
    // cSysTray1, the tray icon control.
    std::unique_ptr<cSysTray> tray_;
    // A drag of the threshold writes "Sound Level" at most this often: the
    // first move at once, the latest value when the interval has passed.
    static constexpr std::chrono::milliseconds kThresholdWriteInterval{250};
    std::unique_ptr<Timer> thresholdWrite_;
    bool thresholdWritePending_ = false;

    // blnLoading: start-up runs; Check3_Click ignores its clicks meanwhile.
    bool loading_ = false;
    // blnTrayNoticeShown: the one hide to the tray of the run has happened.
    bool trayNoticeShown_ = false;
    sonivell::MousePointer pointer_;

    StatusFacts status_;
    std::chrono::milliseconds recordingOpenedAt_{0};
    bool inputDead_ = false;
    // Why the toggle's latest start failed; the status line says it until
    // monitoring starts.
    std::string startFailure_;
    std::unique_ptr<Timer> statusTimer_;
    std::unique_ptr<Timer> trayWait_;
    std::chrono::milliseconds trayWaited_{0};

    // cboDev shows the default device; no device has been stored.
    bool deviceShownByDefault_ = false;
    bool endedAtStart_ = false;
    // A later start asked for the window before it was first shown.
    bool showRequested_ = false;
    // A failed write of the folder box's text during start-up, for its step's report.
    std::optional<std::string> text1Failure_;
    bool shownAfterLoad_ = false;
    // Status ticks left for kNoTrayNotice (0: not shown).
    int noTrayNoticeTicks_ = 0;
    bool unloading_ = false;
    bool unloaded_ = false;
    bool ended_ = false;
    bool optionsOpen_ = false;
    RecentRecordings recent_;
    // "Set from noise" while it listens; whether it started capture itself.
    std::unique_ptr<NoiseFloor> noise_;
    bool noiseOwnsCapture_ = false;
    std::unique_ptr<Timer> noiseTimer_;
    std::string note_;
    bool noteWarning_ = false;
    std::unique_ptr<Timer> noteTimer_;
};

}  // namespace sonivell
