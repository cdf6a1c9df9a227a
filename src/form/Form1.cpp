// Form1's wiring, start-up and shutdown. The handlers of the controls are
// in Form1Handlers.cpp, what the window shows and the tray in Form1Screen.cpp.
#include "form/Form1.h"

#include <stdexcept>
#include <utility>

#include "capture/WaveInRecorder.h"
#include "common/AppTitle.h"
#include "common/ErrorReport.h"
#include "common/SettingsStore.h"
#include "desktop/SkinAndTitle.h"
#include "desktop/cSysTray.h"
#include "encoder/Encoder.h"
#include "encoder/RecordingFormat.h"
#include "encoder/RecordingRepair.h"
#include "form/OutputFolderSelection.h"
#include "form/PreRollValue.h"
#include "form/SoundLevelValue.h"
#include "monitor/MonitoringController.h"
#include "monitor/RecordingLimits.h"
#include "platform/EventLog.h"
#include "platform/DesktopOpener.h"
#include "platform/EventLoop.h"
#include "platform/FileSystem.h"
#include "platform/InstanceLock.h"
#include "platform/ShowRequests.h"
#include "platform/SkinnableWindow.h"
#include "platform/TrayIcon.h"

namespace sonivell {

Form1::Form1(Form1Services services, Form1Controls controls)
    : services_(std::move(services)),
      controls_(controls),
      pointer_([this](MousePointerShape shape) { controls_.window.ShowPointer(shape); }) {
    controller_ = std::make_unique<MonitoringController>(
        MonitorServices{services_.clock, services_.timers, services_.fileSystem, services_.boxes, services_.settings,
                        services_.appTitle, services_.log},
        static_cast<MonitorView&>(*this));
    folderSelection_ = std::make_unique<OutputFolderSelection>(
        OutputFolderSelection::Services{services_.settings, services_.folderDialog, services_.specialFolders,
                                        services_.fileSystem, services_.boxes},
        OutputFolderSelection::FolderBox{[this] { return controls_.Text1.Text(); },
                                         [this](const std::string& text) { controls_.Text1.SetText(text); }});
    folderSelection_->setUnreportedFailureHandler([this](const std::exception& e) {
        // Start-up's own assignment: reported at its step, like its other writes.
        if (loading_) {
            text1Failure_ = e.what();
            return;
        }
        LogHandlerFailure("Text1_Change", e);
    });
    tray_ = std::make_unique<cSysTray>(services_.trayIcon, services_.loop);
    tray_->MouseDblClick = [this](std::int16_t Button, std::int32_t Id) {
        RunUserHandler("cSysTray1_MouseDblClick", [&] { cSysTray1_MouseDblClick(Button, Id); });
    };
    tray_->Activate = [this](std::int32_t Id) {
        RunUserHandler("cSysTray1_Activate", [&] { cSysTray1_Activate(Id); });
    };
    thresholdWrite_ = std::make_unique<Timer>(services_.timers, kThresholdWriteInterval, [this] {
        RunUserHandler("Slider2_Scroll", [&] { WritePendingThreshold(); });
    });
    statusTimer_ = std::make_unique<Timer>(services_.timers, kStatusInterval, [this] {
        RunUserHandler("StatusTick", [&] { StatusTick(); });
    });
    // Captured audio ends the listening; this only when too little comes.
    noiseTimer_ = std::make_unique<Timer>(services_.timers, NoiseFloor::kListen + std::chrono::seconds(2), [this] {
        RunUserHandler("cmdNoise_Click", [&] { FinishNoiseFloor(); });
    });
    noteTimer_ = std::make_unique<Timer>(services_.timers, kNoteTime, [this] {
        noteTimer_->setEnabled(false);
        note_.clear();
        ShowStatusLine();
    });
    ConnectControls();
    SetUpTrayMenu();
    ShowThreshold();
}

Form1::~Form1() {
    // The entries call this window.
    services_.trayIcon.setMenu({});
    // The controls outlive the form: their events must not call it.
    const Form1Controls& c = controls_;
    c.window.StateChanged = nullptr;
    c.window.VisibilityChanged = nullptr;
    c.window.Closing = nullptr;
    c.window.MouseMove = nullptr;
    c.PushButton1.Click = c.PushButton9.Click = nullptr;
    c.cboDev.Click = c.cboRecLine.Click = c.cboFormat.Click = nullptr;
    c.sldVol.Scroll = c.sldVol.Change = c.Slider2.Scroll = c.Slider2.Change = nullptr;
    c.spnPreRoll.Change = c.Text1.Change = nullptr;
    c.Check3.Click = c.Check8.Click = nullptr;
    if (c.cmdOptions) c.cmdOptions->Click = nullptr;
    if (c.cmdNoise) c.cmdNoise->Click = nullptr;
}

void Form1::SetUpTrayMenu() {
    std::vector<platform::TrayIcon::MenuEntry> entries;
    entries.push_back({std::string(kTrayMenuShow), [this] { RunUserHandler("cSysTray1_Menu", [&] { BringToFront(); }); }});
    // The button itself: its handler, its failures, its caption.
    entries.push_back({controls_.PushButton1.Caption(), [this] {
                           if (controls_.PushButton1.Click) controls_.PushButton1.Click();
                       }});
    entries.push_back({std::string(kTrayMenuOptions), [this] {
                           RunUserHandler("cmdOptions_Click", [&] { cmdOptions_Click(); });
                       }});
    if (services_.opener) {
        for (const RecentRecordings::Entry& recording : recent_.entries()) {
            entries.push_back({RecentRecordings::MenuText(recording), [this, path = recording.path] {
                                   RunUserHandler("cSysTray1_Menu", [&] { OpenRecentRecording(path); });
                               }});
        }
        entries.push_back({std::string(kTrayMenuFolder), [this] {
                               RunUserHandler("cSysTray1_Menu", [&] { OpenRecordingsFolder(); });
                           }});
    }
    // The close box's orderly close.
    entries.push_back({std::string(kTrayMenuQuit), [this] { controls_.window.Close(); }});
    services_.trayIcon.setMenu(std::move(entries));
}

void Form1::ConnectControls() {
    const Form1Controls& c = controls_;
    c.PushButton1.Click = [this] { RunUserHandler("PushButton1_Click", [&] { PushButton1_Click(); }); };
    c.PushButton9.Click = [this] {
        // The folder dialog belongs to this window.
        folderSelection_->setMainWindow(controls_.window.Handle());
        RunUserHandler("PushButton9_Click", [&] { PushButton9_Click(); });
    };
    // Every change of the text, the program's own included.
    c.Text1.Change = [this] { Text1_Change(); };
    // The user's choices only: the program's assignments run the handlers themselves.
    c.cboDev.Click = [this] { RunUserHandler("cboDev_Click", [&] { cboDev_Click(); }); };
    c.cboRecLine.Click = [this] { RunUserHandler("cboRecLine_Click", [&] { cboRecLine_Click(); }); };
    c.sldVol.Scroll = [this] { RunUserHandler("sldVol_Scroll", [&] { sldVol_Scroll(); }); };
    c.Slider2.Scroll = [this] { RunUserHandler("Slider2_Scroll", [&] { Slider2_Scroll(); }); };
    c.spnPreRoll.Change = [this] { RunUserHandler("spnPreRoll_Change", [&] { spnPreRoll_Change(); }); };
    c.cboFormat.Click = [this] { RunUserHandler("cboFormat_Click", [&] { cboFormat_Click(); }); };
    // What the threshold means follows every change, the program's own too.
    c.Slider2.Change = [this] { ShowThreshold(); };
    c.Check3.Click = [this] { RunUserHandler("Check3_Click", [&] { Check3_Click(); }); };
    c.Check8.Click = [this] { RunUserHandler("Check8_Click", [&] { Check8_Click(); }); };
    if (c.cmdOptions) {
        c.cmdOptions->Click = [this] { RunUserHandler("cmdOptions_Click", [&] { cmdOptions_Click(); }); };
    }
    if (c.cmdNoise) c.cmdNoise->Click = [this] { RunUserHandler("cmdNoise_Click", [&] { cmdNoise_Click(); }); };

    c.window.StateChanged = [this] { WindowStateChanged(); };
    c.window.VisibilityChanged = [this] { UpdateOnScreen(); };
    c.window.Closing = [this] { WindowClosing(); };
    c.window.MouseMove = [this](std::string_view control) { MouseMoveOver(control); };
}

// ---- Start-up ----

void Form1::Form_Load() {
    ErrorReport report(services_.boxes, std::string(kLoadLocation));
    form::WindowControl& window = controls_.window;

    if (report.test(100, [&] { return !services_.instanceLock.tryAcquire(); })) {
        // 102: another instance runs; end silently, before anything changes.
        // The user started the program to see it: the running one comes forward.
        if (services_.showRequests) services_.showRequests->requestShow();
        endedAtStart_ = true;
        return;
    }
    // Heard from now on; a request during start-up shows the window after it.
    if (services_.showRequests) services_.showRequests->listen([this] { ShowRequested(); });

    report.step(104, [&] { loading_ = true; });
    report.step(106, [&] {
        const std::unique_ptr<platform::SkinnableWindow> skinnable = window.Skinnable();
        if (!skinnable) return;
        Main::ApplySkin(*skinnable, services_.skinFramework, services_.fileSystem);
    });
    report.step(110, [&] {
        window.SetCaption(std::string(kProductTitle));
        window.SetProgramIcon();
        Main::SetAppTitle(services_.appTitle, std::string(kProductTitle));
    });
    report.step(112, [&] {
        tray_->setTrayIcon(services_.trayIcon.programIcon());
        tray_->setTrayTip(std::string(kProductTitle));
    });
    report.step(114, [&] { tray_->setInTray(true); });

    std::string cursorFile;
    if (report.test(116, [&] {
            const std::string folder = services_.fileSystem.programFolder();
            cursorFile = folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + std::string(kCursorFile);
            return folderSelection_->PathExists(cursorFile);
        })) {
        report.step(118, [&] { window.LoadPointerImage(cursorFile); });
    }

    // Setting the text runs Text1_Change, which stores it.
    report.step(138, [&] {
        const std::string desktop = folderSelection_->GetDesktopFolder();
        const std::string folder = GetSetting(services_.settings, settings::kText1, desktop);
        // Without a desktop (and a home) only a stored folder can fill the box.
        if (folder.empty() && desktop.empty()) {
            throw std::runtime_error("Invalid procedure call or argument: the desktop folder cannot be found");
        }
        controls_.Text1.SetText(folder);
        if (text1Failure_) throw std::runtime_error(*std::exchange(text1Failure_, std::nullopt));
    });
    // A run that was killed left its last recording with a header a second
    // short: set right before anything could record into the folder.
    report.step(139, [&] {
        (void)RepairRecordings(services_.files, services_.fileSystem, services_.log, controls_.Text1.Text());
    });
    report.step(140, [&] {
        const std::string level = GetSetting(services_.settings, settings::kSoundLevel,
                                             std::to_string(settings::kSoundLevelDefault));
        controls_.Slider2.ShowValue(SoundLevelValue(level, controls_.Slider2.Min(), controls_.Slider2.Max()));
    });
    // A bad stored value is reported and leaves no pre-roll.
    report.step(141, [&] {
        const double seconds = PreRollValue(GetSetting(services_.settings, settings::kPreRoll, "0"));
        controls_.spnPreRoll.ShowValue(seconds);
        controller_->SetPreRoll(seconds);
    });
    // The recording limits, each at a statement of its own between the
    // others (143 to 149), all before monitoring may resume: a bad stored value
    // is reported and leaves the controller at that limit's default.
    const auto restoreLimit = [&](int statement, const RecordingLimit& limit, void (MonitoringController::*set)(double)) {
        report.step(statement, [&] {
            const std::string stored = GetSetting(services_.settings, limit.key, OptionsForm::LimitText(limit.fallback));
            ((*controller_).*set)(RecordingLimitValue(limit, stored));
        });
    };
    report.step(142, [&] { controller_->SetRecorder(std::make_unique<WaveInRecorder>(services_.capture)); });
    restoreLimit(143, kSilenceTimeoutLimit, &MonitoringController::SetSilenceTimeout);
    report.step(144, [&] {
        // Anything but "FLAC" is WAV; the list offers only what the build writes.
        if (!kFlacWritten) form::RemoveListText(controls_.cboFormat, kFlacText);
        const RecordingFormat format = RecordingFormatFromText(GetSetting(services_.settings, settings::kFormat));
        form::ShowListText(controls_.cboFormat, RecordingFormatText(format));
        controller_->SetEncoder(MakeEncoder(format, encoderServices()));
    });
    restoreLimit(145, kMinimumSoundLimit, &MonitoringController::SetMinimumSound);
    report.step(146, [&] { controller_->ResetLevelBuffer(); });
    restoreLimit(147, kMaximumLengthLimit, &MonitoringController::SetMaximumLength);
    report.step(148, [&] { FillDeviceList(); });
    restoreLimit(149, kKeepFreeLimit, &MonitoringController::SetKeepFree);

    // Both are read before either is applied: restoring the device stores
    // the engine's line as "Line".
    std::string savedDevice;
    std::string savedLine;
    report.step(150, [&] { savedDevice = GetSetting(services_.settings, settings::kDevice); });
    report.step(152, [&] { savedLine = GetSetting(services_.settings, settings::kLine); });
    if (report.test(154, [&] { return !savedDevice.empty(); })) {
        int count = 0;
        report.step(156, [&] { count = controls_.cboDev.ListCount(); });
        for (int i = 0; i < count; ++i) {
            if (report.test(158, [&] { return controls_.cboDev.List(i) == savedDevice; })) {
                report.step(160, [&] { SetCboDevListIndex(i); });
                break;  // 162
            }
        }
    }
    if (report.test(164, [&] { return !savedLine.empty(); })) {
        int count = 0;
        report.step(166, [&] { count = controls_.cboRecLine.ListCount(); });
        for (int i = 0; i < count; ++i) {
            if (report.test(168, [&] { return controls_.cboRecLine.List(i) == savedLine; })) {
                report.step(170, [&] { SetCboRecLineListIndex(i); });
                break;  // 172
            }
        }
    }

    std::string savedState;
    report.step(174, [&] {
        savedState = GetSetting(services_.settings, settings::kStartStopState, settings::kOff);
    });
    if (report.test(176, [&] { return savedState == settings::kOff; })) {
        report.step(178, [&] { SetPushButton1Caption(std::string(MonitoringController::kStartCaption)); });
        report.step(180, [&] { controller_->Timer1().setInterval(std::chrono::milliseconds(0)); });
        report.step(182, [&] { controller_->Timer1().setEnabled(false); });
    } else if (report.test(184, [&] { return savedState == settings::kOn; })) {
        // Resumes through the toggle: its folder test and messages apply.
        report.step(186, [&] { SetPushButton1Caption(std::string(MonitoringController::kStartCaption)); });
        report.step(188, [&] { controller_->PushButton1_Click(); });
    }

    // Its handler does nothing while loading, so Check8 stays visible.
    report.step(192, [&] {
        SetCheck3(GetSetting(services_.settings, settings::kWindowsStartup, settings::kOff) == settings::kOn);
    });
    report.step(194, [&] {
        SetCheck8(GetSetting(services_.settings, settings::kMinimized, settings::kOff) == settings::kOn);
    });
    if (report.test(196, [&] { return controls_.Check8.Value(); })) {
        // Showing the window takes it to the tray (ShowAfterLoad). The
        // window is not on screen yet: only its own state changes, so that
        // no desktop window is made (and shown) for it.
        report.step(198, [&] { window.MarkMinimized(true); });
    }
    report.step(200, [&] { ShowVolumePercent(); });
    report.step(202, [&] { controls_.ProgressBar1.SetMin(0); });
    report.step(204, [&] { controls_.ProgressBar1.SetMax(1024); });
    report.step(206, [&] { loading_ = false; });
}

void Form1::ShowAfterLoad() {
    if (endedAtStart_ || unloaded_) return;
    shownAfterLoad_ = true;
    if (showRequested_) {
        showRequested_ = false;
        BringToFront();
        return;
    }
    if (controls_.window.IsMinimized()) {
        if (services_.trayIcon.isSystemTrayAvailable()) {
            // Straight to the tray: the window is never shown.
            RunUserHandler("Form_Resize", [&] { Form_Resize(); });
        } else {
            controls_.window.ShowMinimized();
        }
        return;
    }
    controls_.window.Show();
}

// ---- Shutdown ----

void Form1::WindowClosing() {
    Form_QueryUnload();
    Form_Unload();
}

void Form1::Form_QueryUnload() {
    if (unloading_ || unloaded_) return;
    unloading_ = true;
    ErrorReport report(services_.boxes, std::string(kUnloadLocation));

    report.step(100, [&] {
        controller_->Timer1().setEnabled(false);
        // Capture that only listened to the noise stops here, not through the toggle.
        FinishNoiseFloor(true);
    });
    // The threshold the user left the slider at is stored before the end.
    report.step(101, [&] {
        thresholdWrite_->setEnabled(false);
        WritePendingThreshold();
    });
    if (report.test(102, [&] {
            const WaveInRecorder* recorder = controller_->clsRecorder();
            return recorder != nullptr && recorder->IsRecording();
        })) {
        // Stops capture and stores "Off".
        report.step(104, [&] { controller_->PushButton1_Click(); });
    }
    report.step(106, [&] { controller_->ReleaseRecorder(); });
    // Releasing the encoder completes an open file.
    report.step(108, [&] { controller_->ReleaseEncoder(); });
    report.step(110, [&] {
        if (tray_) tray_->setInTray(false);
    });
    report.step(112, [&] { services_.loop.processPendingEvents(); });
    report.step(114, [&] { services_.loop.processPendingEvents(); });

    unloading_ = false;
    unloaded_ = true;
}

void Form1::Form_Unload() {
    if (ended_) return;
    ended_ = true;
    // A balloon still waiting (the minimise to the tray) ends with its control.
    tray_.reset();
    controls_.window.Hide();
    if (services_.endProgram) services_.endProgram();
}

// ---- Failures in handlers without a report ----

void Form1::RunUserHandler(std::string_view name, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        LogHandlerFailure(name, e);
    }
}

void Form1::LogHandlerFailure(std::string_view handler, const std::exception& e) {
    // The value stays in the control; a setting is stored with the next change.
    services_.log.writeError(std::string(handler) + ": " + e.what());
}

}  // namespace sonivell
