#include "ui/Form1.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "capture/WaveInRecorder.h"
#include "common/AppTitle.h"
#include "common/ErrorReport.h"
#include "common/SettingsStore.h"
#include "desktop/SkinAndTitle.h"
#include "desktop/cSysTray.h"
#include "desktop/mStartUp.h"
#include "encoder/EncoderWAV.h"
#include "monitor/MonitoringController.h"
#include "platform/EventLog.h"
#include "platform/EventLoop.h"
#include "platform/FileSystem.h"
#include "platform/InstanceLock.h"
#include "platform/TrayIcon.h"
#include "platform/SkinnableWindow.h"
#include "ui/OutputFolderSelection.h"

namespace sonivell {

namespace {

// Layout units: 15 twips per pixel.
constexpr int tw(int twips) { return twips / 15; }
QRect twipsRect(int left, int top, int width, int height) { return {tw(left), tw(top), tw(width), tw(height)}; }

// The designed client area is 8040 x 5055 twips; the level bar sits just
// below it, so the window grows to show it.
constexpr int kClientWidth = 8040;
constexpr int kLevelBarBottom = 5130 + 405 + 120;

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// "Sound Level" as the slider takes it: a decimal number, a fraction rounded
// half to even as a conversion to a whole number does ("12.5" gives 12).
std::int32_t SoundLevelValue(const std::string& text, std::int32_t minimum, std::int32_t maximum) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    const char* begin = text.data() + first;
    const char* end = text.data() + last;
    if (begin != end && *begin == '+') ++begin;
    double number = 0;
    const auto [ptr, error] = std::from_chars(begin, end, number);
    if (begin == end || ptr != end || error == std::errc::invalid_argument) {
        throw std::invalid_argument("Type mismatch: \"" + text + "\" is not a number");
    }
    const double value = std::nearbyint(number);  // the default rounding: half to even
    if (error == std::errc::result_out_of_range || !(value >= std::numeric_limits<std::int32_t>::min()) ||
        !(value <= std::numeric_limits<std::int32_t>::max())) {
        throw std::overflow_error("Overflow: \"" + text + "\" does not fit 32 bits");
    }
    if (value < minimum || value > maximum) {
        throw std::out_of_range("Invalid property value: " + std::to_string(static_cast<std::int64_t>(value)) +
                                " is outside " + std::to_string(minimum) + " to " + std::to_string(maximum));
    }
    return static_cast<std::int32_t>(value);
}

std::uint16_t le16(const QByteArray& data, qsizetype at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) |
                                      static_cast<unsigned char>(data[at + 1]) << 8);
}

}  // namespace

Form1::Form1(Form1Services services, QWidget* parent) : QWidget(parent), services_(std::move(services)) {
    CreateControls();
    controller_ = std::make_unique<MonitoringController>(
        MonitorServices{services_.clock, services_.timers, services_.fileSystem, services_.boxes, services_.settings,
                        services_.appTitle, services_.log},
        static_cast<MonitorView&>(*this));
    folderSelection_ = std::make_unique<OutputFolderSelection>(
        OutputFolderSelection::Services{services_.settings, services_.folderDialog, services_.specialFolders,
                                        services_.fileSystem, services_.boxes},
        OutputFolderSelection::FolderBox{[this] { return Text1->text().toStdString(); },
                                         [this](const std::string& text) { Text1->setText(QString::fromStdString(text)); }});
    folderSelection_->setUnreportedFailureHandler([this](const std::exception& e) { LogHandlerFailure("Text1_Change", e); });
    cSysTray1 = std::make_unique<cSysTray>(services_.trayIcon, services_.loop);
    cSysTray1->MouseDblClick = [this](std::int16_t Button, std::int32_t Id) {
        RunUserHandler("cSysTray1_MouseDblClick", [&] { cSysTray1_MouseDblClick(Button, Id); });
    };
    ConnectControls();
}

Form1::~Form1() = default;

void Form1::CreateControls() {
    setObjectName("Form1");
    setWindowTitle(qs(kProductTitle));
    setFixedSize(tw(kClientWidth), tw(kLevelBarBottom));

    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    // Arial where it is installed; fontconfig gives its metric twin
    // (Liberation Sans) elsewhere.
    QFont text("Arial");
    text.setPointSizeF(9);
    text.setBold(true);
    setFont(text);
    QFont buttons = text;
    buttons.setPointSizeF(11.25);

    PushButton1 = new QPushButton(qs(MonitoringController::kStartCaption), this);
    PushButton1->setObjectName("PushButton1");
    PushButton1->setFont(buttons);
    PushButton1->setGeometry(twipsRect(120, 120, 7800, 405));

    Frame2 = new QGroupBox("Input", this);
    Frame2->setObjectName("Frame2");
    Frame2->setGeometry(twipsRect(120, 570, 7800, 1845));
    lblDev = new QLabel("Device:", Frame2);
    lblDev->setObjectName("lblDev");
    lblDev->setGeometry(twipsRect(240, 345, 765, 240));
    cboDev = new QComboBox(Frame2);
    cboDev->setObjectName("cboDev");
    cboDev->setGeometry(twipsRect(1200, 300, 6375, 345));
    lblLine = new QLabel("Line:", Frame2);
    lblLine->setObjectName("lblLine");
    lblLine->setGeometry(twipsRect(240, 795, 615, 240));
    cboRecLine = new QComboBox(Frame2);
    cboRecLine->setObjectName("cboRecLine");
    cboRecLine->setGeometry(twipsRect(1200, 750, 6375, 345));
    lblVol = new QLabel(" Volume:", Frame2);
    lblVol->setObjectName("lblVol");
    lblVol->setGeometry(twipsRect(200, 1245, 810, 240));
    sldVol = new QSlider(Qt::Horizontal, Frame2);
    sldVol->setObjectName("sldVol");
    sldVol->setGeometry(twipsRect(1080, 1200, 5895, 375));
    sldVol->setRange(0, 65535);
    sldVol->setSingleStep(1);
    sldVol->setPageStep(2000);
    sldVol->setTickPosition(QSlider::NoTicks);
    sldVol->setValue(0);
    lblVolPer = new QLabel("100%", Frame2);
    lblVolPer->setObjectName("lblVolPer");
    // Wide and tall enough for "100%" in the bold font.
    lblVolPer->setGeometry(twipsRect(7065, 1245, 630, 255));

    Frame1 = new QGroupBox("Sound Level To Trigger Start Recording", this);
    Frame1->setObjectName("Frame1");
    Frame1->setGeometry(twipsRect(120, 2460, 7800, 825));
    Slider2 = new QSlider(Qt::Horizontal, Frame1);
    Slider2->setObjectName("Slider2");
    Slider2->setGeometry(twipsRect(120, 300, 7455, 375));
    Slider2->setRange(0, 65535);
    Slider2->setSingleStep(1);
    Slider2->setPageStep(5);
    Slider2->setTickPosition(QSlider::NoTicks);
    Slider2->setValue(kSlider2Initial);

    Frame3 = new QGroupBox("Save Results To This Folder", this);
    Frame3->setObjectName("Frame3");
    Frame3->setGeometry(twipsRect(120, 3330, 7800, 810));
    Text1 = new QLineEdit(Frame3);
    Text1->setObjectName("Text1");
    Text1->setGeometry(twipsRect(240, 300, 6615, 345));
    PushButton9 = new QPushButton("...", Frame3);
    PushButton9->setObjectName("PushButton9");
    PushButton9->setFont(buttons);
    PushButton9->setGeometry(twipsRect(6960, 300, 600, 345));

    Frame6 = new QGroupBox("Startup Options", this);
    Frame6->setObjectName("Frame6");
    Frame6->setGeometry(twipsRect(120, 4200, 7800, 735));
    Check3 = new QCheckBox("Load this software on Windows startup", Frame6);
    Check3->setObjectName("Check3");
    Check3->setGeometry(twipsRect(240, 300, 3930, 285));
    Check8 = new QCheckBox("Start in system tray", Frame6);
    Check8->setObjectName("Check8");
    Check8->setGeometry(twipsRect(4320, 300, 2100, 285));

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(twipsRect(120, 5130, 7800, 405));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setValue(0);

    // The order in which Tab moves.
    QWidget* const tabOrder[] = {cboDev, cboRecLine, sldVol, Slider2, Text1, PushButton9, Check3, Check8, PushButton1};
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i) setTabOrder(tabOrder[i], tabOrder[i + 1]);

    // The pointer-move handlers: moves reach these without a button held.
    for (QWidget* w : std::initializer_list<QWidget*>{this, Frame1, Frame2, Frame3, Frame6, Text1, PushButton1, PushButton9}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
}

void Form1::ConnectControls() {
    connect(PushButton1, &QPushButton::clicked, this,
            [this] { RunUserHandler("PushButton1_Click", [&] { controller_->PushButton1_Click(); }); });
    connect(PushButton9, &QPushButton::clicked, this,
            [this] { RunUserHandler("PushButton9_Click", [&] { folderSelection_->PushButton9_Click(); }); });
    // Every change of the text, the program's own included.
    connect(Text1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });
    // The user's choices only: the program's assignments run the handlers themselves.
    connect(cboDev, &QComboBox::activated, this, [this] { RunUserHandler("cboDev_Click", [&] { cboDev_Click(); }); });
    connect(cboRecLine, &QComboBox::activated, this,
            [this] { RunUserHandler("cboRecLine_Click", [&] { cboRecLine_Click(); }); });
    connect(sldVol, &QSlider::valueChanged, this, [this] {
        if (!assigningSlider_) RunUserHandler("sldVol_Scroll", [&] { sldVol_Scroll(); });
    });
    connect(Slider2, &QSlider::valueChanged, this, [this] {
        if (!assigningSlider_) RunUserHandler("Slider2_Scroll", [&] { Slider2_Scroll(); });
    });
    connect(Check3, &QCheckBox::clicked, this, [this] { RunUserHandler("Check3_Click", [&] { Check3_Click(); }); });
    connect(Check8, &QCheckBox::clicked, this, [this] { RunUserHandler("Check8_Click", [&] { Check8_Click(); }); });
}

// ---- Start-up ----

void Form1::Form_Load() {
    ErrorReport report(services_.boxes, std::string(kLoadLocation));

    if (report.test(100, [&] { return !services_.instanceLock.tryAcquire(); })) {
        // 102: another instance runs; end silently, before anything changes.
        endedAtStart_ = true;
        return;
    }

    report.step(104, [&] { blnLoading = true; });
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
        cSysTray1->setTrayIcon(services_.trayIcon.programIcon());
        cSysTray1->setTrayTip(std::string(kProductTitle));
    });
    report.step(114, [&] { cSysTray1->setInTray(true); });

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
        Text1->setText(QString::fromStdString(folder));
    });
    report.step(140, [&] {
        const std::string level = GetSetting(services_.settings, settings::kSoundLevel,
                                             std::to_string(settings::kSoundLevelDefault));
        AssignSlider(Slider2, SoundLevelValue(level, Slider2->minimum(), Slider2->maximum()));
    });
    report.step(142, [&] { controller_->SetRecorder(std::make_unique<WaveInRecorder>(services_.capture)); });
    report.step(144, [&] {
        controller_->SetEncoder(
            std::make_unique<EncoderWAV>(services_.files, services_.streams, services_.formatChooser));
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
        report.step(156, [&] { count = cboDev->count(); });
        for (int i = 0; i < count; ++i) {
            if (report.test(158, [&] { return cboDev->itemText(i).toStdString() == savedDevice; })) {
                report.step(160, [&] { SetCboDevListIndex(i); });
                break;  // 162
            }
        }
    }
    if (report.test(164, [&] { return !savedLine.empty(); })) {
        int count = 0;
        report.step(166, [&] { count = cboRecLine->count(); });
        for (int i = 0; i < count; ++i) {
            if (report.test(168, [&] { return cboRecLine->itemText(i).toStdString() == savedLine; })) {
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
    if (report.test(196, [&] { return Check8->isChecked(); })) {
        // Showing the window takes it to the tray (ShowAfterLoad). The
        // window is not on screen yet: only its own state changes, so that
        // no platform window is made (and shown) for it.
        report.step(198, [&] { overrideWindowState(windowState() | Qt::WindowMinimized); });
    }
    report.step(200, [&] { ShowVolumePercent(); });
    report.step(202, [&] { ProgressBar1->setMinimum(0); });
    report.step(204, [&] { ProgressBar1->setMaximum(1024); });
    report.step(206, [&] { blnLoading = false; });
}

void Form1::ShowAfterLoad() {
    if (endedAtStart_ || unloaded_) return;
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

void Form1::LoadMouseIcon(const std::string& path) {
    QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("File not found: " + path);
    // A cursor file is an icon file whose entries carry the hot spot where
    // an icon keeps its planes and bit count.
    QByteArray data = file.read(1 << 20);
    constexpr qsizetype kHeader = 6;
    constexpr qsizetype kEntry = 16;
    if (data.size() < kHeader + kEntry || le16(data, 0) != 0 || (le16(data, 2) != 1 && le16(data, 2) != 2) ||
        le16(data, 4) == 0) {
        throw std::runtime_error("Invalid picture: " + path + " is not a cursor");
    }
    const bool isCursor = le16(data, 2) == 2;
    const int hotX = le16(data, kHeader + 4);
    const int hotY = le16(data, kHeader + 6);
    if (isCursor) {
        // Read as an icon; the image data is the same. The entries' colour
        // depth fields then mean nothing.
        data[2] = 1;
        for (qsizetype entry = 0; entry < le16(data, 4) && kHeader + (entry + 1) * kEntry <= data.size(); ++entry) {
            const qsizetype at = kHeader + entry * kEntry;
            data[at + 4] = data[at + 5] = data[at + 6] = data[at + 7] = 0;
        }
    }
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    const QImage image = reader.read();
    if (image.isNull()) throw std::runtime_error("Invalid picture: " + path + " is not a cursor");
    const QPixmap pixmap = QPixmap::fromImage(image);
    if (isCursor) {
        mouseIcon_ = QCursor(pixmap, std::min(hotX, pixmap.width() - 1), std::min(hotY, pixmap.height() - 1));
    } else {
        mouseIcon_ = QCursor(pixmap);  // an icon's hot spot is its centre
    }
    if (mousePointer_ == MousePointerShape::Custom) SetMousePointer(MousePointerShape::Custom);
}

// ---- Devices, lines, volume ----

void Form1::FillDeviceList() {
    cboDev->clear();
    const std::int32_t count = controller_->clsRecorder()->DeviceCount();
    for (std::int32_t i = 0; i < count; ++i) {
        cboDev->addItem(QString::fromStdString(controller_->clsRecorder()->DeviceName(i)));
    }
    // A combo box selects its first item by itself; the list starts with none.
    cboDev->setCurrentIndex(-1);
}

void Form1::FillLineList() {
    WaveInRecorder& recorder = *controller_->clsRecorder();
    cboRecLine->clear();
    const std::int32_t count = recorder.MixerLineCount();
    for (std::int32_t i = 0; i < count; ++i) cboRecLine->addItem(QString::fromStdString(recorder.MixerLineName(i)));
    cboRecLine->setCurrentIndex(-1);
    SetCboRecLineListIndex(recorder.SelectedMixerLine());
}

void Form1::SetCboDevListIndex(int index) {
    if (index < 0 || index >= cboDev->count()) {
        cboDev->setCurrentIndex(-1);
        return;
    }
    cboDev->setCurrentIndex(index);
    cboDev_Click();
}

void Form1::SetCboRecLineListIndex(int index) {
    if (index < 0 || index >= cboRecLine->count()) {
        cboRecLine->setCurrentIndex(-1);
        return;
    }
    cboRecLine->setCurrentIndex(index);
    cboRecLine_Click();
}

void Form1::cboDev_Click() {
    WaveInRecorder* recorder = controller_->clsRecorder();
    if (recorder == nullptr) return;  // the window has unloaded
    cboRecLine->clear();
    if (!recorder->SelectDevice(cboDev->currentIndex())) {
        // The line list stays empty and the stored device stays.
        showMessage(services_.boxes, services_.appTitle, std::string(kCouldNotSelectDevice));
        return;
    }
    FillLineList();
    SaveSetting(services_.settings, settings::kDevice, cboDev->currentText().toStdString());
}

void Form1::cboRecLine_Click() {
    WaveInRecorder* recorder = controller_->clsRecorder();
    if (recorder == nullptr) return;
    if (!recorder->SelectMixerLine(cboRecLine->currentIndex())) {
        showMessage(services_.boxes, services_.appTitle, std::string(kCouldNotSelectLine));
    }
    // The volume is the line's own, read back rather than remembered.
    AssignSlider(sldVol, recorder->MixerLineVolume());
    sldVol_Scroll();
    SaveSetting(services_.settings, settings::kLine, cboRecLine->currentText().toStdString());
}

void Form1::sldVol_Scroll() {
    if (WaveInRecorder* recorder = controller_->clsRecorder()) recorder->SetMixerLineVolume(sldVol->value());
    ShowVolumePercent();
}

void Form1::ShowVolumePercent() {
    // Truncated, so the middle (32767) reads 49%.
    const double percent = static_cast<double>(sldVol->value()) / sldVol->maximum() * 100.0;
    lblVolPer->setText(QString::number(static_cast<long long>(std::trunc(percent))) + "%");
}

// ---- Threshold and folder ----

void Form1::Slider2_Scroll() {
    SaveSetting(services_.settings, settings::kSoundLevel, std::to_string(Slider2->value()));
}

void Form1::Text1_Change() { folderSelection_->Text1_Change(); }

// ---- Start-up options ----

void Form1::SetCheck3(bool checked) {
    if (Check3->isChecked() == checked) return;
    Check3->setChecked(checked);
    Check3_Click();
}

void Form1::SetCheck8(bool checked) {
    if (Check8->isChecked() == checked) return;
    Check8->setChecked(checked);
    Check8_Click();
}

void Form1::Check3_Click() {
    if (blnLoading) return;
    if (Check3->isChecked()) {
        Check8->setVisible(true);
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
        Check8->setVisible(false);
        SaveSetting(services_.settings, settings::kWindowsStartup, settings::kOff);
        if (!mStartUp::RemoveStartUp(services_.autostart, services_.fileSystem)) {
            services_.log.writeError("The logon entry could not be removed");
        }
    }
}

void Form1::Check8_Click() {
    SaveSetting(services_.settings, settings::kMinimized, Check8->isChecked() ? settings::kOn : settings::kOff);
}

// ---- Minimise to the tray, restore ----

void Form1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A hidden window's state changes (start-up's minimise, the restore
    // below) are no resize the user sees.
    if (event->type() == QEvent::WindowStateChange && isVisible()) {
        RunUserHandler("Form_Resize", [&] { Form_Resize(); });
    }
}

void Form1::Form_Resize() {
    if (!(windowState() & Qt::WindowMinimized) || blnTrayNoticeShown) return;
    // Without a tray the window stays minimised: hidden, nothing could bring it back.
    if (!services_.trayIcon.isSystemTrayAvailable()) return;
    hide();
    // Back at its normal size when shown again; hidden, it still counts as
    // minimised. Only the window's own state: asking the platform window to
    // leave the minimised state would map it again (X11 de-iconifies so).
    overrideWindowState(windowState() & ~Qt::WindowMinimized);
    blnTrayNoticeShown = true;
    if (cSysTray1) cSysTray1->ShowBalloon(std::string(kTrayNotice), std::string(kProductTitle), 5, true);
}

bool Form1::countsAsMinimized() const { return isHidden() || (windowState() & Qt::WindowMinimized); }

void Form1::cSysTray1_MouseDblClick(std::int16_t Button, std::int32_t /*Id*/) {
    if (Button != 1 || !countsAsMinimized() || unloaded_) return;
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

void Form1::SetMousePointer(MousePointerShape shape) {
    mousePointer_ = shape;
    switch (shape) {
        case MousePointerShape::Default: unsetCursor(); break;
        case MousePointerShape::Hourglass: setCursor(Qt::WaitCursor); break;
        case MousePointerShape::Custom:
            // Without the cursor file the platform's default shows.
            if (mouseIcon_) {
                setCursor(*mouseIcon_);
            } else {
                unsetCursor();
            }
            break;
    }
}

namespace {
// What every pointer-move handler does: a busy pointer is left alone.
void PointerOver(Form1& form, Form1::MousePointerShape shape) {
    if (form.MousePointer() == Form1::MousePointerShape::Hourglass || form.MousePointer() == shape) return;
    form.SetMousePointer(shape);
}
}  // namespace

void Form1::Form_MouseMove() { PointerOver(*this, MousePointerShape::Default); }
void Form1::Frame1_MouseMove() { PointerOver(*this, MousePointerShape::Default); }
void Form1::Frame2_MouseMove() { PointerOver(*this, MousePointerShape::Default); }
void Form1::Frame3_MouseMove() { PointerOver(*this, MousePointerShape::Default); }
void Form1::Frame6_MouseMove() { PointerOver(*this, MousePointerShape::Default); }
void Form1::Text1_MouseMove() { PointerOver(*this, MousePointerShape::Default); }
void Form1::PushButton1_MouseMove() { PointerOver(*this, MousePointerShape::Custom); }
void Form1::PushButton9_MouseMove() { PointerOver(*this, MousePointerShape::Custom); }

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseMove) return QWidget::eventFilter(watched, event);
    if (watched == this) {
        Form_MouseMove();
    } else if (watched == Frame1) {
        Frame1_MouseMove();
    } else if (watched == Frame2) {
        Frame2_MouseMove();
    } else if (watched == Frame3) {
        Frame3_MouseMove();
    } else if (watched == Frame6) {
        Frame6_MouseMove();
    } else if (watched == Text1) {
        Text1_MouseMove();
    } else if (watched == PushButton1) {
        PushButton1_MouseMove();
    } else if (watched == PushButton9) {
        PushButton9_MouseMove();
    } else {
        return QWidget::eventFilter(watched, event);
    }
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
        if (cSysTray1) cSysTray1->setInTray(false);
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
    cSysTray1.reset();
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
    PushButton1->setText(QString::fromStdString(caption));
}

std::string Form1::Text1Text() const { return Text1->text().toStdString(); }

std::int32_t Form1::Slider2Value() const { return Slider2->value(); }

std::int32_t Form1::Slider2Max() const { return Slider2->maximum(); }

void Form1::SetProgressBar1Value(std::int32_t value) { ProgressBar1->setValue(value); }

}  // namespace sonivell
