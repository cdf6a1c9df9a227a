#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "form/Controls.h"
#include "form/FormLayout.h"

// Simulated controls: each keeps its state as the real control would (the
// same clamping, rounding and events), starts as the form's layout says,
// and offers a test the user's actions on it. No toolkit, no display.
namespace sonivell::form::sim {

class SimList final : public ListControl {
public:
    explicit SimList(const LayoutControl& layout);
    int ListCount() const override { return static_cast<int>(items_.size()); }
    std::string List(int index) const override;
    void Clear() override;
    void AddItem(const std::string& item) override;
    int ListIndex() const override { return index_; }
    void ShowListIndex(int index) override;

    // The user picks item index (the chosen one again too) and runs Click.
    void Choose(int index);
    [[nodiscard]] std::string Text() const { return ListText(*this); }
    [[nodiscard]] const std::vector<std::string>& items() const { return items_; }

private:
    std::vector<std::string> items_;
    int index_ = -1;
};

class SimSlider final : public SliderControl {
public:
    explicit SimSlider(const LayoutControl& layout);
    std::int32_t Value() const override { return value_; }
    std::int32_t Min() const override { return minimum_; }
    std::int32_t Max() const override { return maximum_; }
    void ShowValue(std::int32_t value) override;
    void SetToolTipText(const std::string& text) override { toolTip_ = text; }

    // The user moves the slider to value (kept within the range): Scroll
    // and Change when it moves.
    void MoveTo(std::int32_t value);
    // The user's arrow keys: steps of the slider's single step (negative: down).
    void StepBy(int steps) { MoveTo(value_ + steps * singleStep_); }
    // A step key: where KeyStep says, else the slider's own single or page step.
    void PressKey(SliderKey key);
    void SetValueText(const std::string& text) override { valueText_ = text; }
    [[nodiscard]] const std::string& toolTip() const { return toolTip_; }
    [[nodiscard]] const std::string& valueText() const { return valueText_; }

private:
    // The value within the range; true when it changed.
    bool take(std::int32_t value);

    std::int32_t minimum_;
    std::int32_t maximum_;
    std::int32_t value_;
    std::int32_t singleStep_;
    std::int32_t pageStep_;
    std::string toolTip_;
    std::string valueText_;
};

class SimNumber final : public NumberControl {
public:
    explicit SimNumber(const LayoutControl& layout);
    double Value() const override { return value_; }
    void ShowValue(double value) override { (void)take(value); }

    // The user types a value: rounded and kept within the range as the box
    // keeps it; Change when it changed.
    void Type(double value);
    // The user's arrow keys: steps of the box's single step (negative: down).
    void StepBy(int steps) { Type(value_ + steps * singleStep_); }

private:
    bool take(double value);

    double minimum_;
    double maximum_;
    int decimals_;
    double singleStep_;
    double value_;
};

class SimText final : public TextControl {
public:
    explicit SimText(const LayoutControl& layout);
    std::string Text() const override { return text_; }
    void SetText(const std::string& text) override;

    // The user replaces the text (as typing it would end up).
    void Type(const std::string& text) { SetText(text); }

private:
    std::string text_;
};

class SimCheck final : public CheckControl {
public:
    explicit SimCheck(const LayoutControl& layout);
    bool Value() const override { return checked_; }
    void ShowValue(bool checked) override { checked_ = checked; }
    void SetVisible(bool visible) override { visible_ = visible; }
    void SetCaption(const std::string& caption) override { caption_ = caption; }

    // The user clicks the box: it toggles and Click runs.
    void ClickBox();
    [[nodiscard]] bool visible() const { return visible_; }
    [[nodiscard]] const std::string& caption() const { return caption_; }

private:
    std::string caption_;
    bool checked_ = false;
    bool visible_ = true;
};

class SimButton final : public ButtonControl {
public:
    explicit SimButton(const LayoutControl& layout);
    std::string Caption() const override { return caption_; }
    void SetCaption(const std::string& caption) override { caption_ = caption; }

    // The user presses the button.
    void Press();

private:
    std::string caption_;
};

class SimLabel final : public LabelControl {
public:
    explicit SimLabel(const LayoutControl& layout);
    void SetCaption(const std::string& caption) override { caption_ = caption; }
    void SetToolTipText(const std::string& text) override { toolTip_ = text; }

    [[nodiscard]] const std::string& caption() const { return caption_; }
    [[nodiscard]] const std::string& toolTip() const { return toolTip_; }

private:
    std::string caption_;
    std::string toolTip_;
};

// The meter as numbers: what a drawn meter would show.
class SimLevelMeter final : public LevelMeterControl {
public:
    std::int32_t Value() const override { return value_; }
    void SetValue(std::int32_t value) override;
    void SetMin(std::int32_t minimum) override;
    void SetMax(std::int32_t maximum) override;
    void SetPeak(std::int32_t peak, std::chrono::milliseconds now) override;
    void ClearPeak() override;
    void SetThresholdPeak(std::int32_t threshold) override { threshold_ = threshold; }

    [[nodiscard]] std::int32_t minimum() const { return minimum_; }
    [[nodiscard]] std::int32_t maximum() const { return maximum_; }
    [[nodiscard]] std::int32_t peak() const { return peak_; }
    [[nodiscard]] std::int32_t thresholdPeak() const { return threshold_; }
    // How many peaks the form handed the meter.
    [[nodiscard]] int peaksShown() const { return peaksShown_; }

private:
    std::int32_t value_ = 0;
    std::int32_t minimum_ = 0;
    std::int32_t maximum_ = 1024;
    std::int32_t peak_ = 0;
    std::int32_t threshold_ = 0;
    int peaksShown_ = 0;
};

class SimStatusLine final : public StatusLineControl {
public:
    explicit SimStatusLine(const LayoutControl& layout);
    void Show(const std::string& text, bool notice) override {
        text_ = text;
        notice_ = notice;
    }
    [[nodiscard]] const std::string& text() const { return text_; }
    [[nodiscard]] bool notice() const { return notice_; }

private:
    std::string text_;
    bool notice_ = false;
};

}  // namespace sonivell::form::sim
