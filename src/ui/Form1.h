#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

#include "capture/CaptureServices.h"
#include "monitor/MonitorView.h"

class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;

namespace sonivell {

class AppTitle;
class MonitoringController;
class OutputFolderSelection;
class SettingsStore;
namespace platform {
class Clock;
class ConversionStreams;
class EventLog;
class EventLoop;
class FileSystem;
class Files;
class FolderDialog;
class FormatChooser;
class MessageBoxes;
class SpecialFolders;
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
    SettingsStore& settings;
    AppTitle& appTitle;
    // For the capture engine clsRecorder.
    CaptureServices capture;
    // For the encoder clsEncoder.
    platform::Files& files;
    platform::ConversionStreams& streams;
    platform::FormatChooser& formatChooser;
    // For the output folder: the browse dialog and the user's desktop.
    platform::FolderDialog& folderDialog;
    platform::SpecialFolders& specialFolders;
};

// The main window. It owns the monitoring controller, which holds the
// capture engine and the encoder for the whole run; the controls keep their
// designer names and sit where the layout puts them (15 twips per pixel).
//
// Construction only builds the controls; Form_Load() is the program's
// start-up and Form_QueryUnload() its orderly close (run by the close box,
// a signal or the session ending; at most once).
class Form1 final : public QWidget, private MonitorView {
    Q_OBJECT

public:
    static constexpr std::string_view kLoadLocation = "in Sonivell2021/08/31.Form1.Form_Load ";
    static constexpr std::string_view kUnloadLocation = "in Sonivell2021/08/31.Form1.Form_QueryUnload ";
    static constexpr std::int32_t kSlider2Initial = 12000;

    explicit Form1(Form1Services services, QWidget* parent = nullptr);
    ~Form1() override;
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    // Start-up: restores the folder and the threshold, creates the engine
    // and the encoder, resumes monitoring when it was on.
    void Form_Load();
    // The orderly close: stops monitoring, releases the engine and the
    // encoder (which completes an open file), lets pending events run.
    // Never refuses; a second call does nothing.
    void Form_QueryUnload();
    [[nodiscard]] bool unloaded() const { return unloaded_; }
    [[nodiscard]] bool loading() const { return blnLoading; }

    // Handlers of the controls.
    void Text1_Change();
    void Slider2_Scroll();

    [[nodiscard]] MonitoringController& controller() { return *controller_; }
    [[nodiscard]] OutputFolderSelection& folderSelection() { return *folderSelection_; }

    // The controls (owned by Qt through their parents).
    QPushButton* PushButton1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QSlider* Slider2 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QLineEdit* Text1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // MonitorView
    [[nodiscard]] std::string PushButton1Caption() const override;
    void SetPushButton1Caption(const std::string& caption) override;
    [[nodiscard]] std::string Text1Text() const override;
    [[nodiscard]] std::int32_t Slider2Value() const override;
    [[nodiscard]] std::int32_t Slider2Max() const override;
    void SetProgressBar1Value(std::int32_t value) override;

    void CreateControls();
    // Sets Slider2 without running Slider2_Scroll (which is for the user's moves).
    void AssignSlider2(std::int32_t value);
    // Logs a settings write that failed in a handler without an error report.
    void LogWriteFailure(const std::exception& e);

    Form1Services services_;
    std::unique_ptr<MonitoringController> controller_;
    std::unique_ptr<OutputFolderSelection> folderSelection_;
    bool blnLoading = false;
    bool assigningSlider2_ = false;
    bool unloading_ = false;
    bool unloaded_ = false;
};

}  // namespace sonivell
