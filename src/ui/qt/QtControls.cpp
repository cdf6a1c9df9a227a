#include "ui/qt/QtControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "ui/qt/LevelMeter.h"

namespace sonivell::qt {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Runs an event of a control; an empty one is nothing.
void run(const std::function<void()>& event) {
    if (event) event();
}

}  // namespace

// ---- Lists ----

ListAdapter::ListAdapter(QComboBox& box) : box_(box) {
    // The user's choices only: the form runs the handler of its own.
    connect(&box_, &QComboBox::activated, this, [this] { run(Click); });
}

int ListAdapter::ListCount() const { return box_.count(); }
std::string ListAdapter::List(int index) const { return box_.itemText(index).toStdString(); }
void ListAdapter::Clear() { box_.clear(); }
void ListAdapter::AddItem(const std::string& item) { box_.addItem(qs(item)); }
int ListAdapter::ListIndex() const { return box_.currentIndex(); }
void ListAdapter::ShowListIndex(int index) { box_.setCurrentIndex(index < box_.count() ? index : -1); }

// ---- Sliders and the number box ----

SliderAdapter::SliderAdapter(QSlider& slider) : slider_(slider) {
    connect(&slider_, &QSlider::valueChanged, this, [this] {
        if (!showing_) run(Scroll);
        run(Change);
    });
}

std::int32_t SliderAdapter::Value() const { return slider_.value(); }
std::int32_t SliderAdapter::Min() const { return slider_.minimum(); }
std::int32_t SliderAdapter::Max() const { return slider_.maximum(); }

void SliderAdapter::ShowValue(std::int32_t value) {
    showing_ = true;
    slider_.setValue(value);
    showing_ = false;
}

void SliderAdapter::SetToolTipText(const std::string& text) { slider_.setToolTip(qs(text)); }

NumberAdapter::NumberAdapter(QDoubleSpinBox& box) : box_(box) {
    connect(&box_, &QDoubleSpinBox::valueChanged, this, [this] {
        if (!showing_) run(Change);
    });
}

double NumberAdapter::Value() const { return box_.value(); }

void NumberAdapter::ShowValue(double value) {
    showing_ = true;
    box_.setValue(value);
    showing_ = false;
}

// ---- Text, check boxes, buttons, labels ----

TextAdapter::TextAdapter(QLineEdit& edit) : edit_(edit) {
    // Every change of the text, the program's own included.
    connect(&edit_, &QLineEdit::textChanged, this, [this] { run(Change); });
}

std::string TextAdapter::Text() const { return edit_.text().toStdString(); }
void TextAdapter::SetText(const std::string& text) { edit_.setText(qs(text)); }

CheckAdapter::CheckAdapter(QCheckBox& box) : box_(box) {
    connect(&box_, &QCheckBox::clicked, this, [this] { run(Click); });
}

bool CheckAdapter::Value() const { return box_.isChecked(); }
void CheckAdapter::ShowValue(bool checked) { box_.setChecked(checked); }
void CheckAdapter::SetVisible(bool visible) { box_.setVisible(visible); }

void CheckAdapter::SetCaption(const std::string& caption) { box_.setText(QString::fromStdString(caption)); }

ButtonAdapter::ButtonAdapter(QAbstractButton& button) : button_(button) {
    connect(&button_, &QAbstractButton::clicked, this, [this] { run(Click); });
}

std::string ButtonAdapter::Caption() const { return button_.text().toStdString(); }
void ButtonAdapter::SetCaption(const std::string& caption) { button_.setText(qs(caption)); }

void LabelAdapter::SetCaption(const std::string& caption) { label_.setText(qs(caption)); }
void LabelAdapter::SetToolTipText(const std::string& text) { label_.setToolTip(qs(text)); }

// ---- The meter and the status line ----

std::int32_t LevelMeterAdapter::Value() const { return meter_.value(); }
void LevelMeterAdapter::SetValue(std::int32_t value) { meter_.setValue(value); }
void LevelMeterAdapter::SetMin(std::int32_t minimum) { meter_.setMinimum(minimum); }
void LevelMeterAdapter::SetMax(std::int32_t maximum) { meter_.setMaximum(maximum); }
void LevelMeterAdapter::SetPeak(std::int32_t peak, std::chrono::milliseconds now) { meter_.setPeak(peak, now); }
void LevelMeterAdapter::ClearPeak() { meter_.clearPeak(); }
void LevelMeterAdapter::SetThresholdPeak(std::int32_t threshold) { meter_.setThresholdPeak(threshold); }

void StatusLineAdapter::Show(const std::string& text, bool notice) {
    QPalette palette = label_.palette();
    palette.setColor(QPalette::WindowText,
                     notice ? QColor(0xc9, 0x2a, 0x2a) : label_.window()->palette().color(QPalette::WindowText));
    label_.setPalette(palette);
    label_.setText(qs(text));
}

}  // namespace sonivell::qt
