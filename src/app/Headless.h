#pragma once

#include <functional>
#include <memory>
#include <string>

#include "capture/CaptureServices.h"
#include "monitor/MonitorView.h"

namespace sonivell {

class AppTitle;
class HeadlessLog;
class MonitoringController;
namespace platform {
class Clock;
class ConversionStreams;
class FileSystem;
class Files;
class FormatChooser;
class InstanceLock;
class SettingsStore;
class Timers;
class UserFolders;
}  // namespace platform

// The platform services of a recorder without a window; none is owned.
struct HeadlessServices {
    platform::Clock& clock;
    platform::Timers& timers;
    platform::FileSystem& fileSystem;
    platform::SettingsStore& settings;
    const AppTitle& appTitle;
    HeadlessLog& log;
    CaptureServices capture;
    platform::Files& files;
    platform::ConversionStreams& streams;
    platform::FormatChooser& formatChooser;
    platform::UserFolders& userFolders;
    platform::InstanceLock& instanceLock;
};

// `sonivell --headless`: the monitoring controller on the real platform with
// the stored device, line (its volume is the line's own), threshold, folder,
// pre-roll and format, monitoring from the start; each recording opened and
// completed is logged. The one instance per user, as the window is.
//
// It leaves "StartStopState" as the window left it: the window's choice to
// resume monitoring at its next start is not the service's to change.
class HeadlessRecorder final : public MonitorView {
public:
    enum class Start { Monitoring, AnotherInstance, Failed };

    explicit HeadlessRecorder(HeadlessServices services);
    ~HeadlessRecorder() override;
    HeadlessRecorder(const HeadlessRecorder&) = delete;
    HeadlessRecorder& operator=(const HeadlessRecorder&) = delete;

    // Takes the instance slot, restores the settings, repairs what a killed
    // run left in the folder and starts monitoring.
    Start start();
    // The orderly close: stops capture, completes an open recording. Again: nothing.
    void close();
    // Monitoring stopped by itself (a write error): the caller ends the run.
    void setOnStopped(std::function<void()> onStopped) { onStopped_ = std::move(onStopped); }

    [[nodiscard]] MonitoringController& controller() { return *controller_; }

    // MonitorView
    void SetPushButton1Caption(const std::string&) override {}
    std::string Text1Text() const override { return folder_; }
    std::int32_t Slider2Value() const override { return level_; }
    std::int32_t Slider2Max() const override { return 65535; }
    void SetProgressBar1Value(std::int32_t) override {}
    void MonitoringStateChanged(MonitoringState state, const std::string& recordingFile) override;

private:
    class StartStopStateKept;

    HeadlessServices services_;
    std::unique_ptr<StartStopStateKept> settings_;
    std::unique_ptr<MonitoringController> controller_;
    std::string folder_;
    std::int32_t level_ = 0;
    std::string openFile_;
    bool started_ = false;
    bool closing_ = false;
    bool closed_ = false;
    std::function<void()> onStopped_;
};

}  // namespace sonivell
