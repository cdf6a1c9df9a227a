#include "replay/Split.h"

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "capture/CaptureServices.h"
#include "capture/WaveInRecorder.h"
#include "common/AppTitle.h"
#include "encoder/Encoder.h"
#include "encoder/RecordingFormat.h"
#include "monitor/MonitorView.h"
#include "monitor/MonitoringController.h"
#include "platform/EventLog.h"
#include "platform/FileSystem.h"
#include "platform/MessageBoxes.h"
#include "platform/SettingsStore.h"
#include "platform/sim/SimEventLoop.h"
#include "platform/sim/SimFormatChooser.h"
#include "platform/sim/SimMessageWindows.h"
#include "platform/sim/SimWaveIn.h"

namespace sonivell::replay {

namespace {

using std::chrono::microseconds;
constexpr std::uint64_t kFrameBytes = 4;

// The window's controls as the options set them.
class SplitView final : public MonitorView {
public:
    SplitView(std::string folder, std::int32_t level) : folder_(std::move(folder)), level_(level) {}
    void SetPushButton1Caption(const std::string&) override {}
    std::string Text1Text() const override { return folder_; }
    std::int32_t Slider2Value() const override { return level_; }
    std::int32_t Slider2Max() const override { return 65535; }
    void SetProgressBar1Value(std::int32_t) override {}

private:
    std::string folder_;
    std::int32_t level_;
};

// A split touches no stored setting: the toggle's writes stay here.
class UnstoredSettings final : public platform::SettingsStore {
public:
    std::string read(std::string_view, std::string_view, std::string_view, std::string_view defaultValue) const override {
        return std::string(defaultValue);
    }
    void write(std::string_view, std::string_view, std::string_view, std::string_view) override {}
};

// Boxes and log lines go to the caller instead of a screen.
class Messages final : public platform::MessageBoxes, public platform::EventLog {
public:
    explicit Messages(const std::function<void(const std::string&)>& sink) : sink_(sink) {}
    void show(const std::string& text, const std::string&, platform::MessageIcon) override { say(text); }
    void writeError(const std::string& text) override { say(text); }
    [[nodiscard]] bool any() const { return any_; }

private:
    void say(const std::string& text) {
        any_ = true;
        if (sink_) sink_(text);
    }
    const std::function<void(const std::string&)>& sink_;
    bool any_ = false;
};

// The controller's own log lines (a short recording deleted) are told
// without making the split a failure.
class Notices final : public platform::EventLog {
public:
    explicit Notices(const std::function<void(const std::string&)>& sink) : sink_(sink) {}
    void writeError(const std::string& text) override {
        if (sink_) sink_(text);
    }

private:
    const std::function<void(const std::string&)>& sink_;
};

// The controller's encoder, counting what goes into each file so that the
// file can be placed in the input when it is complete.
class CountingEncoder final : public Encoder {
public:
    CountingEncoder(std::unique_ptr<Encoder> inner, const ReplaySource& source,
                    const std::function<void(const SplitFile&)>& written)
        : inner_(std::move(inner)), source_(source), written_(written) {}
    ~CountingEncoder() override {
        inner_.reset();  // completes an open file
        report();
        tell();
    }

    std::string Description() const override { return inner_->Description(); }
    std::string Extension() const override { return inner_->Extension(); }
    EncoderStatus EncoderClose() override {
        const EncoderStatus status = inner_->EncoderClose();
        report();
        return status;
    }
    EncoderStatus Encode(const void* buffer, std::int32_t length, std::int32_t& used) override {
        const EncoderStatus status = inner_->Encode(buffer, length, used);
        if (status == EncoderStatus::Success && open_) {
            // A file's first piece in the very buffer that ended the file
            // before it: the longest file was cut inside that buffer, and the
            // one before ended where this piece begins.
            if (bytes_ == 0 && closed_ && closed_->end == source_.position()) {
                closed_->end -= static_cast<std::uint64_t>(length) / kFrameBytes;
            }
            if (bytes_ == 0) tell();
            bytes_ += static_cast<std::uint64_t>(length);
            // Every piece the controller writes ends where the buffer in
            // hand ends, which is as far as the device has read; but for the
            // last one of a file cut inside a buffer.
            end_ = source_.position();
        }
        return status;
    }
    std::int32_t EncoderMetrics(std::int32_t info) const override { return inner_->EncoderMetrics(info); }
    EncoderStatus EncoderInit(std::int32_t rate, std::int16_t channels, const std::string& output) override {
        report();
        const EncoderStatus status = inner_->EncoderInit(rate, channels, output);
        if (status == EncoderStatus::Success) {
            open_ = true;
            path_ = output;
            bytes_ = 0;
            end_ = source_.position();
        }
        return status;
    }
    bool WouldOverflow(std::int32_t length) const override { return inner_->WouldOverflow(length); }
    bool OutputDeleted() const override { return inner_->OutputDeleted(); }

private:
    // A complete file is told once the next one has begun or no other comes.
    struct Closed {
        std::string path;
        std::uint64_t end;
        std::uint64_t frames;
    };
    void report() {
        if (!open_) return;
        open_ = false;
        tell();
        closed_ = Closed{path_, end_, bytes_ / kFrameBytes};
    }
    void tell() {
        if (!closed_) return;
        const Closed file = *closed_;
        closed_.reset();
        if (written_) written_(SplitFile{file.path, file.end >= file.frames ? file.end - file.frames : 0, file.frames});
    }
    std::optional<Closed> closed_;

    std::unique_ptr<Encoder> inner_;
    const ReplaySource& source_;
    const std::function<void(const SplitFile&)>& written_;
    bool open_ = false;
    std::string path_;
    std::uint64_t bytes_ = 0;
    std::uint64_t end_ = 0;
};

microseconds timeOfFrame(std::uint64_t frame) {
    return microseconds(static_cast<std::int64_t>((frame * 1'000'000 + Split::kRate - 1) / Split::kRate));
}

}  // namespace

Split::Split(SplitServices services, SplitOptions options)
    : services_(services), options_(std::move(options)), input_(services.files, options_.input), source_(input_, services.streams) {}

Split::~Split() = default;

bool Split::run(const Callbacks& callbacks) {
    platform::sim::SimEventLoop loop;
    std::tm origin{};
#ifdef _WIN32
    localtime_s(&origin, &options_.start);
#else
    localtime_r(&options_.start, &origin);
#endif
    origin.tm_isdst = -1;
    loop.setLocalTimeOrigin(origin);
    platform::sim::SimMessageWindows windows(loop);
    platform::sim::SimWaveIn waveIn(loop, windows);
    // An hour is 62,000 buffers: no call log, and a device that ends with the input.
    waveIn.setCallLogging(false);
    waveIn.setEndOfStream(source_.frames());
    waveIn.setGenerator([this](std::uint64_t first, std::uint16_t, std::span<std::int16_t> out) { source_.read(first, out); });
    Messages messages(callbacks.message);
    Notices notices(callbacks.message);
    UnstoredSettings settings;
    platform::sim::SimFormatChooser formatChooser;
    AppTitle appTitle;
    SplitView view(options_.folder, options_.level);

    // A file is told once its recording has ended and it is still there: a
    // recording shorter than the minimum sound is deleted as it ends.
    std::vector<SplitFile> closed;
    const std::function<void(const SplitFile&)> held = [&closed](const SplitFile& file) { closed.push_back(file); };
    const auto tellKept = [&] {
        for (const SplitFile& file : closed) {
            if (callbacks.fileWritten && services_.fileSystem.modificationTime(file.path)) callbacks.fileWritten(file);
        }
        closed.clear();
    };

    MonitoringController controller(
        MonitorServices{loop, loop, services_.fileSystem, messages, settings, appTitle, notices}, view);
    controller.SetRecorder(std::make_unique<WaveInRecorder>(CaptureServices{waveIn, windows, loop, messages, messages}));
    std::unique_ptr<Encoder> encoder = MakeEncoder(options_.flac ? RecordingFormat::Flac : RecordingFormat::Wav,
                                                   EncoderServices{services_.files, services_.streams, formatChooser});
    controller.SetEncoder(std::make_unique<CountingEncoder>(std::move(encoder), source_, held));
    controller.SetPreRoll(options_.preRollSeconds);
    controller.SetSilenceTimeout(options_.silenceTimeoutSeconds);
    controller.SetMinimumSound(options_.minimumSoundSeconds);
    controller.SetMaximumLength(options_.maximumLengthMinutes);

    controller.PushButton1_Click();
    const microseconds end = timeOfFrame(source_.frames());
    // A second of audio per step: the progress, and a write error's stop, are seen that often.
    while (isMonitoring(controller.state()) && loop.nowMicros() < end) {
        loop.advance(std::min(microseconds(1'000'000), end - loop.nowMicros()));
        if (!controller.blnRecording()) tellKept();
        if (callbacks.progress) callbacks.progress(std::min(source_.position(), source_.frames()), source_.frames());
    }
    // The input has ended: monitoring stops and an open recording is completed.
    if (isMonitoring(controller.state())) controller.PushButton1_Click();
    controller.ReleaseRecorder();
    controller.ReleaseEncoder();
    tellKept();
    return !messages.any();
}

}  // namespace sonivell::replay
