#include "ui/Form1.h"

#include <QCloseEvent>
#include <QFont>
#include <QIcon>
#include <QMouseEvent>
#include <QPalette>
#include <QWindow>

#include <cmath>
#include <stdexcept>
#include <utility>

#include "capture/WaveInRecorder.h"
#include "common/AppTitle.h"
#include "common/ErrorReport.h"
#include "common/LevelMath.h"
#include "common/SettingsStore.h"
#include "desktop/SkinAndTitle.h"
#include "desktop/cSysTray.h"
#include "desktop/mStartUp.h"
#include "encoder/Encoder.h"
#include "encoder/RecordingFormat.h"
#include "encoder/RecordingRepair.h"
#include "monitor/MonitoringController.h"
#include "platform/EventLog.h"
#include "platform/EventLoop.h"
#include "platform/FileSystem.h"
#include "platform/InstanceLock.h"
#include "platform/ShowRequests.h"
#include "platform/TrayIcon.h"
#include "platform/SkinnableWindow.h"
#include "ui/CursorFile.h"
#include "ui/LevelMeter.h"
#include "ui/LevelScale.h"
#include "ui/OutputFolderSelection.h"
#include "ui/PreRollValue.h"
#include "ui/SoundLevelValue.h"
#include "ui_Form1.h"

namespace sonivell {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

Form1::Form1(Form1Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), ui_(std::make_unique<Ui::Form1>()) {
    ui_->setupUi(this);
    FinishControls();
    controller_ = std::make_unique<MonitoringController>(
        MonitorServices{services_.clock, services_.timers, services_.fileSystem, services_.boxes, services_.settings,
                        services_.appTitle, services_.log},
        static_cast<MonitorView&>(*this));
    folderSelection_ = std::make_unique<OutputFolderSelection>(
        OutputFolderSelection::Services{services_.settings, services_.folderDialog, services_.specialFolders,
                                        services_.fileSystem, services_.boxes},
        OutputFolderSelection::FolderBox{[this] { return ui_->Text1->text().toStdString(); },
                                         [this](const std::string& text) { ui_->Text1->setText(QString::fromStdString(text)); }});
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
    ConnectControls();
    SetUpTrayMenu();
    ShowThreshold();
}

Form1::~Form1() {
    // The entries call this window.
    services_.trayIcon.setMenu({});
}

void Form1::SetUpTrayMenu() {
    std::vector<platform::TrayIcon::MenuEntry> entries;
    entries.push_back({std::string(kTrayMenuShow), [this] { RunUserHandler("cSysTray1_Menu", [&] { BringToFront(); }); }});
    // The button itself: its handler, its failures, its caption.
    entries.push_back({ui_->PushButton1->text().toStdString(), [this] { ui_->PushButton1->click(); }});
    // The close box's orderly close.
    entries.push_back({std::string(kTrayMenuQuit), [this] { close(); }});
    services_.trayIcon.setMenu(std::move(entries));
}

void Form1::FinishControls() {
    // The push buttons' 11.25 points: a form file holds whole points only.
    for (QWidget* button : {static_cast<QWidget*>(ui_->PushButton1), static_cast<QWidget*>(ui_->PushButton9)}) {
        QFont font = button->font();
        font.setPointSizeF(11.25);
        button->setFont(font);
    }
    // The pointer-move handlers: moves reach these without a button held.
    for (const PointerOverControl& entry : kPointerTable) {
        const QString name = qs(entry.control);
        QWidget* control = name == objectName() ? this : findChild<QWidget*>(name);
        control->setMouseTracking(true);
        control->installEventFilter(this);
    }
}

void Form1::ConnectControls() {
    connect(ui_->PushButton1, &QPushButton::clicked, this,
            [this] { RunUserHandler("PushButton1_Click", [&] { controller_->PushButton1_Click(); }); });
    connect(ui_->PushButton9, &QPushButton::clicked, this, [this] {
        // The folder dialog belongs to this window.
        folderSelection_->setMainWindow(static_cast<platform::Hwnd>(winId()));
        RunUserHandler("PushButton9_Click", [&] { folderSelection_->PushButton9_Click(); });
    });
    // Every change of the text, the program's own included.
    connect(ui_->Text1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });
    // The user's choices only: the program's assignments run the handlers themselves.
    connect(ui_->cboDev, &QComboBox::activated, this, [this] { RunUserHandler("cboDev_Click", [&] { cboDev_Click(); }); });
    connect(ui_->cboRecLine, &QComboBox::activated, this,
            [this] { RunUserHandler("cboRecLine_Click", [&] { cboRecLine_Click(); }); });
    connect(ui_->sldVol, &QSlider::valueChanged, this, [this] {
        if (!assigningSlider_) RunUserHandler("sldVol_Scroll", [&] { sldVol_Scroll(); });
    });
    connect(ui_->Slider2, &QSlider::valueChanged, this, [this] {
        if (!assigningSlider_) RunUserHandler("Slider2_Scroll", [&] { Slider2_Scroll(); });
    });
    connect(ui_->spnPreRoll, &QDoubleSpinBox::valueChanged, this, [this] {
        if (!assigningPreRoll_) RunUserHandler("spnPreRoll_Change", [&] { spnPreRoll_Change(); });
    });
    connect(ui_->cboFormat, &QComboBox::activated, this,
            [this] { RunUserHandler("cboFormat_Click", [&] { cboFormat_Click(); }); });
    // What the threshold means follows every change, the program's own too.
    connect(ui_->Slider2, &QSlider::valueChanged, this, [this] { ShowThreshold(); });
    connect(ui_->Check3, &QCheckBox::clicked, this, [this] { RunUserHandler("Check3_Click", [&] { Check3_Click(); }); });
    connect(ui_->Check8, &QCheckBox::clicked, this, [this] { RunUserHandler("Check8_Click", [&] { Check8_Click(); }); });
}

// ---- Start-up ----

void Form1::Form_Load() {
    ErrorReport report(services_.boxes, std::string(kLoadLocation));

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
        if (!services_.skinnableWindow) return;
        const std::unique_ptr<platform::SkinnableWindow> window = services_.skinnableWindow(*this);
        Main::ApplySkin(*window, services_.skinFramework, services_.fileSystem);
    });
    report.step(110, [&] {
        setWindowTitle(qs(kProductTitle));
        setWindowIcon(QIcon(QStringLiteral(":/sonivell.svg")));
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
        report.step(118, [&] { LoadMouseIcon(cursorFile); });
    }

    // Setting the text runs Text1_Change, which stores it.
    report.step(138, [&] {
        const std::string desktop = folderSelection_->GetDesktopFolder();
        const std::string folder = GetSetting(services_.settings, settings::kText1, desktop);
        // Without a desktop (and a home) only a stored folder can fill the box.
        if (folder.empty() && desktop.empty()) {
            throw std::runtime_error("Invalid procedure call or argument: the desktop folder cannot be found");
        }
        ui_->Text1->setText(QString::fromStdString(folder));
        if (text1Failure_) throw std::runtime_error(*std::exchange(text1Failure_, std::nullopt));
    });
    // A run that was killed left its last recording with a header a second
    // short: set right before anything could record into the folder.
    report.step(139, [&] {
        (void)RepairRecordings(services_.files, services_.fileSystem, services_.log, ui_->Text1->text().toStdString());
    });
    report.step(140, [&] {
        const std::string level = GetSetting(services_.settings, settings::kSoundLevel,
                                             std::to_string(settings::kSoundLevelDefault));
        AssignSlider(ui_->Slider2, SoundLevelValue(level, ui_->Slider2->minimum(), ui_->Slider2->maximum()));
    });
    // A bad stored value is reported and leaves no pre-roll.
    report.step(141, [&] {
        const double seconds = PreRollValue(GetSetting(services_.settings, settings::kPreRoll, "0"));
        AssignPreRoll(seconds);
        controller_->SetPreRoll(seconds);
    });
    report.step(142, [&] { controller_->SetRecorder(std::make_unique<WaveInRecorder>(services_.capture)); });
    report.step(144, [&] {
        // Anything but "FLAC" is WAV.
        const RecordingFormat format = RecordingFormatFromText(GetSetting(services_.settings, settings::kFormat));
        ui_->cboFormat->setCurrentText(qs(RecordingFormatText(format)));
        controller_->SetEncoder(MakeEncoder(format, encoderServices()));
    });
    report.step(146, [&] { controller_->ResetLevelBuffer(); });
    report.step(148, [&] { FillDeviceList(); });

    // Both are read before either is applied: restoring the device stores
    // the engine's line as "Line".
    std::string savedDevice;
    std::string savedLine;
    report.step(150, [&] { savedDevice = GetSetting(services_.settings, settings::kDevice); });
    report.step(152, [&] { savedLine = GetSetting(services_.settings, settings::kLine); });
    if (report.test(154, [&] { return !savedDevice.empty(); })) {
        int count = 0;
        report.step(156, [&] { count = ui_->cboDev->count(); });
        for (int i = 0; i < count; ++i) {
            if (report.test(158, [&] { return ui_->cboDev->itemText(i).toStdString() == savedDevice; })) {
                report.step(160, [&] { SetCboDevListIndex(i); });
                break;  // 162
            }
        }
    }
    if (report.test(164, [&] { return !savedLine.empty(); })) {
        int count = 0;
        report.step(166, [&] { count = ui_->cboRecLine->count(); });
        for (int i = 0; i < count; ++i) {
            if (report.test(168, [&] { return ui_->cboRecLine->itemText(i).toStdString() == savedLine; })) {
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
    if (report.test(196, [&] { return ui_->Check8->isChecked(); })) {
        // Showing the window takes it to the tray (ShowAfterLoad). The
        // window is not on screen yet: only its own state changes, so that
        // no platform window is made (and shown) for it.
        report.step(198, [&] { overrideWindowState(windowState() | Qt::WindowMinimized); });
    }
    report.step(200, [&] { ShowVolumePercent(); });
    report.step(202, [&] { ui_->ProgressBar1->setMinimum(0); });
    report.step(204, [&] { ui_->ProgressBar1->setMaximum(1024); });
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
    if (windowState() & Qt::WindowMinimized) {
        if (services_.trayIcon.isSystemTrayAvailable()) {
            // Straight to the tray: the window is never shown.
            RunUserHandler("Form_Resize", [&] { Form_Resize(); });
        } else {
            showMinimized();
        }
        return;
    }
    show();
}

void Form1::LoadMouseIcon(const std::string& path) { pointer_.setCustomImage(LoadCursorFile(path)); }

// ---- Devices, lines, volume ----

void Form1::FillDeviceList() {
    ui_->cboDev->clear();
    const std::int32_t count = controller_->clsRecorder()->DeviceCount();
    for (std::int32_t i = 0; i < count; ++i) {
        ui_->cboDev->addItem(QString::fromStdString(controller_->clsRecorder()->DeviceName(i)));
    }
    // A combo box selects its first item by itself; the list starts with none.
    ui_->cboDev->setCurrentIndex(-1);
}

void Form1::FillLineList() {
    WaveInRecorder& recorder = *controller_->clsRecorder();
    ui_->cboRecLine->clear();
    const std::int32_t count = recorder.MixerLineCount();
    for (std::int32_t i = 0; i < count; ++i) ui_->cboRecLine->addItem(QString::fromStdString(recorder.MixerLineName(i)));
    ui_->cboRecLine->setCurrentIndex(-1);
    SetCboRecLineListIndex(recorder.SelectedMixerLine());
}

void Form1::SetCboDevListIndex(int index) {
    if (index < 0 || index >= ui_->cboDev->count()) {
        ui_->cboDev->setCurrentIndex(-1);
        return;
    }
    ui_->cboDev->setCurrentIndex(index);
    cboDev_Click();
}

void Form1::SetCboRecLineListIndex(int index) {
    if (index < 0 || index >= ui_->cboRecLine->count()) {
        ui_->cboRecLine->setCurrentIndex(-1);
        return;
    }
    ui_->cboRecLine->setCurrentIndex(index);
    cboRecLine_Click();
}

void Form1::cboDev_Click() {
    WaveInRecorder* recorder = controller_->clsRecorder();
    if (recorder == nullptr) return;  // the window has unloaded
    ui_->cboRecLine->clear();
    if (!recorder->SelectDevice(ui_->cboDev->currentIndex())) {
        // The line list stays empty and the stored device stays.
        showMessage(services_.boxes, services_.appTitle, std::string(kCouldNotSelectDevice));
        return;
    }
    FillLineList();
    SaveSetting(services_.settings, settings::kDevice, ui_->cboDev->currentText().toStdString());
}

void Form1::cboRecLine_Click() {
    WaveInRecorder* recorder = controller_->clsRecorder();
    if (recorder == nullptr) return;
    if (!recorder->SelectMixerLine(ui_->cboRecLine->currentIndex())) {
        showMessage(services_.boxes, services_.appTitle, std::string(kCouldNotSelectLine));
    }
    // The volume is the line's own, read back rather than remembered.
    AssignSlider(ui_->sldVol, recorder->MixerLineVolume());
    sldVol_Scroll();
    SaveSetting(services_.settings, settings::kLine, ui_->cboRecLine->currentText().toStdString());
}

void Form1::sldVol_Scroll() {
    if (WaveInRecorder* recorder = controller_->clsRecorder()) recorder->SetMixerLineVolume(ui_->sldVol->value());
    ShowVolumePercent();
}

void Form1::ShowVolumePercent() {
    // Truncated, so the middle (32767) reads 49%.
    const double percent = static_cast<double>(ui_->sldVol->value()) / ui_->sldVol->maximum() * 100.0;
    ui_->lblVolPer->setText(QString::number(static_cast<long long>(std::trunc(percent))) + "%");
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
    SaveSetting(services_.settings, settings::kSoundLevel, std::to_string(ui_->Slider2->value()));
}

void Form1::WritePendingThreshold() {
    if (!thresholdWritePending_) {
        thresholdWrite_->setEnabled(false);
        return;
    }
    thresholdWritePending_ = false;
    SaveSetting(services_.settings, settings::kSoundLevel, std::to_string(ui_->Slider2->value()));
}

void Form1::Text1_Change() { folderSelection_->Text1_Change(); }

// ---- Pre-roll and format ----

void Form1::AssignPreRoll(double seconds) {
    assigningPreRoll_ = true;
    ui_->spnPreRoll->setValue(seconds);
    assigningPreRoll_ = false;
}

void Form1::spnPreRoll_Change() {
    const double seconds = ui_->spnPreRoll->value();
    controller_->SetPreRoll(seconds);
    SaveSetting(services_.settings, settings::kPreRoll, PreRollText(seconds));
}

void Form1::cboFormat_Click() {
    // The list's entries are the stored words.
    const RecordingFormat format = RecordingFormatFromText(ui_->cboFormat->currentText().toStdString());
    // An open recording keeps its format; the next one gets the new one.
    controller_->UseEncoderForNextFile(MakeEncoder(format, encoderServices()));
    SaveSetting(services_.settings, settings::kFormat, RecordingFormatText(format));
}

EncoderServices Form1::encoderServices() const {
    return EncoderServices{services_.files, services_.streams, services_.formatChooser};
}

// ---- Start-up options ----

void Form1::SetCheck3(bool checked) {
    if (ui_->Check3->isChecked() == checked) return;
    ui_->Check3->setChecked(checked);
    Check3_Click();
}

void Form1::SetCheck8(bool checked) {
    if (ui_->Check8->isChecked() == checked) return;
    ui_->Check8->setChecked(checked);
    Check8_Click();
}

void Form1::Check3_Click() {
    if (loading_) return;
    if (ui_->Check3->isChecked()) {
        ui_->Check8->setVisible(true);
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
        ui_->Check8->setVisible(false);
        SaveSetting(services_.settings, settings::kWindowsStartup, settings::kOff);
        if (!mStartUp::RemoveStartUp(services_.autostart, services_.fileSystem)) {
            services_.log.writeError("The logon entry could not be removed");
        }
    }
}

void Form1::Check8_Click() {
    SaveSetting(services_.settings, settings::kMinimized, ui_->Check8->isChecked() ? settings::kOn : settings::kOff);
}

// ---- Minimise to the tray, restore ----

void Form1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) UpdateOnScreen();
    // A hidden window's state changes (start-up's minimise, the restore
    // below) are no resize the user sees.
    if (event->type() == QEvent::WindowStateChange && isVisible()) {
        RunUserHandler("Form_Resize", [&] { Form_Resize(); });
    }
}

void Form1::Form_Resize() {
    if (!(windowState() & Qt::WindowMinimized) || trayNoticeShown_) return;
    // Without a tray the window stays minimised: hidden, nothing could bring it back.
    if (!services_.trayIcon.isSystemTrayAvailable()) return;
    hide();
    // A window never shown (a start in the tray) gets no hide event.
    UpdateOnScreen();
    // Back at its normal size when shown again; hidden, it still counts as
    // minimised. Only the window's own state: asking the platform window to
    // leave the minimised state would map it again (X11 de-iconifies so).
    overrideWindowState(windowState() & ~Qt::WindowMinimized);
    trayNoticeShown_ = true;
    if (tray_) tray_->ShowBalloon(std::string(kTrayNotice), std::string(kProductTitle), 5, true);
}

bool Form1::countsAsMinimized() const { return isHidden() || (windowState() & Qt::WindowMinimized); }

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

void Form1::BringToFront() {
    if (unloading_ || unloaded_) return;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    // The platform window may still be minimised from before it went to
    // the tray: it comes up normal too.
    if (QWindow* window = windowHandle(); window && (window->windowStates() & Qt::WindowMinimized)) {
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    }
    raise();
    activateWindow();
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

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    // The filter watches only the controls of the pointer table.
    if (event->type() != QEvent::MouseMove) return QWidget::eventFilter(watched, event);
    const std::string control = watched->objectName().toStdString();
    if (!PointerShapeOver(control)) return QWidget::eventFilter(watched, event);
    MouseMoveOver(control);
    // A move without a button is the pointer's alone: it must not travel on
    // to the container, whose handler would set its own shape. Drags go on
    // to the control.
    return static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton;
}

// ---- Shutdown ----

void Form1::closeEvent(QCloseEvent* event) {
    Form_QueryUnload();
    event->accept();
    Form_Unload();
}

void Form1::Form_QueryUnload() {
    if (unloading_ || unloaded_) return;
    unloading_ = true;
    ErrorReport report(services_.boxes, std::string(kUnloadLocation));

    report.step(100, [&] { controller_->Timer1().setEnabled(false); });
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
    hide();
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

void Form1::AssignSlider(QSlider* slider, std::int32_t value) {
    assigningSlider_ = true;
    slider->setValue(value);
    assigningSlider_ = false;
}

// ---- What the controller sees ----

void Form1::SetPushButton1Caption(const std::string& caption) {
    ui_->PushButton1->setText(QString::fromStdString(caption));
    // The tray menu's entry follows the button.
    services_.trayIcon.setMenuText(1, caption);
}

std::string Form1::Text1Text() const { return ui_->Text1->text().toStdString(); }

std::int32_t Form1::Slider2Value() const { return ui_->Slider2->value(); }

std::int32_t Form1::Slider2Max() const { return ui_->Slider2->maximum(); }

void Form1::SetProgressBar1Value(std::int32_t value) {
    // Nobody sees a hidden meter, and an unchanged value needs no repaint.
    if (!isVisible() || ui_->ProgressBar1->value() == value) return;
    ui_->ProgressBar1->setValue(value);
    // The watchdog and the stop empty the meter without a peak.
    if (value == 0) ui_->ProgressBar1->clearPeak();
}

void Form1::SetLevelPeak(std::int32_t peak) {
    if (!isVisible()) return;
    ui_->ProgressBar1->setPeak(peak, services_.clock.now());
}

// ---- What the window says it is doing ----

void Form1::ShowThreshold() {
    const std::int32_t value = ui_->Slider2->value();
    const std::int32_t maximum = ui_->Slider2->maximum();
    ui_->ProgressBar1->setThresholdPeak(Threshold(value, maximum));
    ui_->lblThreshold->setText(QString::fromStdString(LevelScale::ThresholdText(value, maximum)));
    const QString tip = QString::fromStdString(LevelScale::ThresholdToolTip(value, maximum));
    ui_->lblThreshold->setToolTip(tip);
    ui_->Slider2->setToolTip(tip);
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
    status_.state = state;
    status_.recordingFile = recordingFile;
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
    if (!isVisible()) return;
    // Without a tray the balloon cannot carry the notice: the line does, in red.
    const bool notice = inputDead_ && !services_.trayIcon.isSystemTrayAvailable();
    QPalette palette = ui_->lblStatus->palette();
    palette.setColor(QPalette::WindowText,
                     notice ? QColor(0xc9, 0x2a, 0x2a) : this->palette().color(QPalette::WindowText));
    ui_->lblStatus->setPalette(palette);
    ui_->lblStatus->setText(QString::fromStdString(notice ? std::string(kNoInputNotice) : StatusLineText(status_)));
}

void Form1::StatusTick() {
    if (countsAsMinimized()) return;
    status_.elapsed = std::chrono::duration_cast<std::chrono::seconds>(services_.clock.now() - recordingOpenedAt_);
    status_.freeBytes = services_.fileSystem.freeBytes(ui_->Text1->text().toStdString());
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

void Form1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    UpdateOnScreen();
}

void Form1::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    UpdateOnScreen();
}

}  // namespace sonivell
