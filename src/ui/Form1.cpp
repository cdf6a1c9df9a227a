#include "ui/Form1.h"

#include <QCloseEvent>
#include <QFont>
#include <QGroupBox>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

#include <cctype>
#include <charconv>
#include <limits>
#include <stdexcept>

#include "capture/WaveInRecorder.h"
#include "common/AppTitle.h"
#include "common/ErrorReport.h"
#include "common/SettingsStore.h"
#include "encoder/EncoderWAV.h"
#include "monitor/MonitoringController.h"
#include "platform/EventLog.h"
#include "platform/EventLoop.h"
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

// "Sound Level" as the slider takes it: a whole number in 0 to 65535.
std::int32_t SoundLevelValue(const std::string& text, std::int32_t minimum, std::int32_t maximum) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    const char* begin = text.data() + first;
    const char* end = text.data() + last;
    if (begin != end && *begin == '+') ++begin;
    std::int64_t value = 0;
    const auto [ptr, error] = std::from_chars(begin, end, value);
    if (begin == end || ptr != end || error == std::errc::invalid_argument) {
        throw std::invalid_argument("Type mismatch: \"" + text + "\" is not a number");
    }
    if (error == std::errc::result_out_of_range || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        throw std::overflow_error("Overflow: \"" + text + "\" does not fit 32 bits");
    }
    if (value < minimum || value > maximum) {
        throw std::out_of_range("Invalid property value: " + std::to_string(value) + " is outside " +
                                std::to_string(minimum) + " to " + std::to_string(maximum));
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

Form1::Form1(Form1Services services, QWidget* parent) : QWidget(parent), services_(services) {
    CreateControls();
    controller_ = std::make_unique<MonitoringController>(
        MonitorServices{services_.clock, services_.timers, services_.fileSystem, services_.boxes, services_.settings,
                        services_.appTitle},
        static_cast<MonitorView&>(*this));
    folderSelection_ = std::make_unique<OutputFolderSelection>(
        OutputFolderSelection::Services{services_.settings, services_.folderDialog, services_.specialFolders,
                                        services_.fileSystem, services_.boxes},
        OutputFolderSelection::FolderBox{[this] { return Text1->text().toStdString(); },
                                         [this](const std::string& text) { Text1->setText(QString::fromStdString(text)); }});
    folderSelection_->setUnreportedFailureHandler([this](const std::exception& e) { LogWriteFailure(e); });

    connect(PushButton1, &QPushButton::clicked, this, [this] { controller_->PushButton1_Click(); });
    connect(Text1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });
    connect(Slider2, &QSlider::valueChanged, this, [this] {
        if (!assigningSlider2_) Slider2_Scroll();
    });
}

Form1::~Form1() = default;

void Form1::CreateControls() {
    setObjectName("Form1");
    setWindowTitle("Sonivell");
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

    PushButton1 = new QPushButton(QString::fromUtf8(MonitoringController::kStartCaption.data(),
                                                    MonitoringController::kStartCaption.size()),
                                  this);
    PushButton1->setObjectName("PushButton1");
    PushButton1->setFont(buttons);
    PushButton1->setGeometry(twipsRect(120, 120, 7800, 405));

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

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(twipsRect(120, 5130, 7800, 405));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setValue(0);

    // The order in which Tab moves, among the controls there are so far.
    setTabOrder(Slider2, Text1);
    setTabOrder(Text1, PushButton1);
}

// ---- Start-up ----

void Form1::Form_Load() {
    ErrorReport report(services_.boxes, std::string(kLoadLocation));

    report.step(104, [&] { blnLoading = true; });
    report.step(110, [&] { setWindowTitle("Sonivell"); });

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
        AssignSlider2(SoundLevelValue(level, Slider2->minimum(), Slider2->maximum()));
    });
    report.step(142, [&] { controller_->SetRecorder(std::make_unique<WaveInRecorder>(services_.capture)); });
    report.step(144, [&] {
        controller_->SetEncoder(
            std::make_unique<EncoderWAV>(services_.files, services_.streams, services_.formatChooser));
    });
    report.step(146, [&] { controller_->ResetLevelBuffer(); });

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
        report.step(186, [&] { controller_->PushButton1_Click(); });
    }

    report.step(202, [&] { ProgressBar1->setMinimum(0); });
    report.step(204, [&] { ProgressBar1->setMaximum(1024); });
    report.step(206, [&] { blnLoading = false; });
}

// ---- Shutdown ----

void Form1::closeEvent(QCloseEvent* event) {
    Form_QueryUnload();
    event->accept();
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
    report.step(112, [&] { services_.loop.processPendingEvents(); });
    report.step(114, [&] { services_.loop.processPendingEvents(); });

    unloading_ = false;
    unloaded_ = true;
}

// ---- Control handlers ----

void Form1::Text1_Change() { folderSelection_->Text1_Change(); }

void Form1::Slider2_Scroll() {
    try {
        SaveSetting(services_.settings, settings::kSoundLevel, std::to_string(Slider2->value()));
    } catch (const std::exception& e) {
        LogWriteFailure(e);
    }
}

void Form1::LogWriteFailure(const std::exception& e) {
    // A control handler has no error report; the value stays in the control
    // and is stored with the next change.
    services_.log.writeError(e.what());
}

void Form1::AssignSlider2(std::int32_t value) {
    assigningSlider2_ = true;
    Slider2->setValue(value);
    assigningSlider2_ = false;
}

// ---- What the controller sees ----

// A desktop theme may add keyboard accelerators ("&") to button texts; they
// are not part of the state.
std::string Form1::PushButton1Caption() const { return PushButton1->text().remove(QLatin1Char('&')).toStdString(); }

void Form1::SetPushButton1Caption(const std::string& caption) {
    PushButton1->setText(QString::fromStdString(caption));
}

std::string Form1::Text1Text() const { return Text1->text().toStdString(); }

std::int32_t Form1::Slider2Value() const { return Slider2->value(); }

std::int32_t Form1::Slider2Max() const { return Slider2->maximum(); }

void Form1::SetProgressBar1Value(std::int32_t value) { ProgressBar1->setValue(value); }

}  // namespace sonivell
