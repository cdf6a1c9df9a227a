/*
 * Implements the simulated controls, which keep the state the control interfaces report. Events
 * run through run, and only for user actions or real changes. Sliders and number boxes pass every
 * new value through take, which clamps it (and rounds it, for numbers) and says whether it
 * changed, so an unchanged value raises nothing. Lists hold index -1 while empty. The meter
 * re-clamps its value whenever its range moves.
 */
#include "form/sim/SimControls.h"

#include <algorithm>
#include <cmath>

namespace sonivell::form::sim {

namespace {

void run(const std::function<void()>& event) {
    // An unset handler is skipped, so a test wires only the events it watches.
    if (event) event();
}

std::string captionOf(const LayoutControl& layout) { return std::string(layout.caption.value_or("")); }

}  // namespace

// ---- Lists ----

SimList::SimList(const LayoutControl& layout) {
    for (const std::string_view item : layout.items) items_.emplace_back(item);
    // A list with entries starts on its first, as a combo box does.
    if (!items_.empty()) index_ = 0;
}

std::string SimList::List(int index) const {
    // An index outside the list gives an empty string instead of failing.
    return index >= 0 && index < ListCount() ? items_[static_cast<std::size_t>(index)] : std::string();
}

void SimList::Clear() {
    items_.clear();
    index_ = -1;
}

void SimList::AddItem(const std::string& item) {
    items_.push_back(item);
    // Adding to an empty list selects the first entry, as the constructor does.
    if (index_ < 0) index_ = 0;
}

// Any index outside the list, such as 7 in a list of three, clears the selection to -1. No Click
// runs here, unlike in Choose.
void SimList::ShowListIndex(int index) { index_ = index >= 0 && index < ListCount() ? index : -1; }

void SimList::Choose(int index) {
    // Click runs even when index was already selected.
    ShowListIndex(index);
    run(Click);
}

// ---- Sliders and the number box ----

SimSlider::SimSlider(const LayoutControl& layout)
    : minimum_(layout.minimum.value_or(0)),
      maximum_(std::max(minimum_, layout.maximum.value_or(99))),
      value_(std::clamp(layout.value.value_or(0), minimum_, maximum_)),
      singleStep_(layout.singleStep.value_or(1)),
      pageStep_(layout.pageStep.value_or(10)) {}

void SimSlider::PressKey(SliderKey key) {
    // A KeyStep handler replaces the built-in steps entirely; its answer still goes through
    // MoveTo's clamping.
    if (KeyStep) {
        MoveTo(KeyStep(key));
        return;
    }
    switch (key) {
        case SliderKey::StepUp: MoveTo(value_ + singleStep_); break;
        case SliderKey::StepDown: MoveTo(value_ - singleStep_); break;
        case SliderKey::PageUp: MoveTo(value_ + pageStep_); break;
        case SliderKey::PageDown: MoveTo(value_ - pageStep_); break;
    }
}

bool SimSlider::take(std::int32_t value) {
    value = std::clamp(value, minimum_, maximum_);
    // For example, at maximum 99, StepUp asks for 100, which clamps to 99 and returns false, so
    // neither Scroll nor Change runs.
    if (value == value_) return false;
    value_ = value;
    return true;
}

void SimSlider::ShowValue(std::int32_t value) {
    // A value set by the program raises only Change; MoveTo raises Scroll, then Change.
    if (take(value)) run(Change);
}

void SimSlider::MoveTo(std::int32_t value) {
    if (!take(value)) return;
    run(Scroll);
    run(Change);
}

SimNumber::SimNumber(const LayoutControl& layout)
    : minimum_(layout.minimumNumber.value_or(0.0)),
      maximum_(std::max(minimum_, layout.maximumNumber.value_or(99.99))),
      decimals_(layout.decimals.value_or(2)),
      singleStep_(layout.singleStepNumber.value_or(1.0)),
      value_(std::clamp(layout.valueNumber.value_or(0.0), minimum_, maximum_)) {}

bool SimNumber::take(double value) {
    const double scale = std::pow(10.0, decimals_);
    // Rounds to decimals places before clamping: with 2 decimals, 1.236 gives round(123.6) / 100 =
    // 1.24.
    value = std::clamp(std::round(value * scale) / scale, minimum_, maximum_);
    if (value == value_) return false;
    value_ = value;
    return true;
}

void SimNumber::Type(double value) {
    if (take(value)) run(Change);
}

// ---- Text, check boxes, buttons, labels, the status line ----

SimText::SimText(const LayoutControl& layout) : text_(captionOf(layout)) {}

void SimText::SetText(const std::string& text) {
    // Setting the same text raises no Change.
    if (text == text_) return;
    text_ = text;
    run(Change);
}

SimCheck::SimCheck(const LayoutControl& layout) : caption_(captionOf(layout)) {}

void SimCheck::ClickBox() {
    // ShowValue sets the box silently; only this user click runs Click.
    checked_ = !checked_;
    run(Click);
}

SimButton::SimButton(const LayoutControl& layout) : caption_(captionOf(layout)) {}

void SimButton::Press() { run(Click); }

SimLabel::SimLabel(const LayoutControl& layout)
    : caption_(captionOf(layout)), toolTip_(std::string(layout.toolTip.value_or(""))) {}

SimStatusLine::SimStatusLine(const LayoutControl& layout) : text_(captionOf(layout)) {}

// ---- The meter ----

void SimLevelMeter::SetValue(std::int32_t value) { value_ = std::clamp(value, minimum_, maximum_); }

void SimLevelMeter::SetMin(std::int32_t minimum) {
    // A minimum above the maximum drags the maximum up with it. Example: range 0..1024 with value
    // 500, then SetMin(2000), gives 2000..2000 and value 2000.
    minimum_ = minimum;
    maximum_ = std::max(minimum_, maximum_);
    value_ = std::clamp(value_, minimum_, maximum_);
}

void SimLevelMeter::SetMax(std::int32_t maximum) {
    minimum_ = std::min(minimum_, maximum);
    maximum_ = maximum;
    value_ = std::clamp(value_, minimum_, maximum_);
}

void SimLevelMeter::SetPeak(std::int32_t peak, std::chrono::milliseconds /*now*/) {
    // A negative peak is stored as 0. Every call counts toward peaksShown, repeats included, and
    // now is ignored.
    peak_ = std::max(peak, 0);
    ++peaksShown_;
}

void SimLevelMeter::ClearPeak() { peak_ = 0; }

}  // namespace sonivell::form::sim
