/*
 * Binds Qt widgets to the form's control interfaces: each adapter passes the interface's calls to
 * its widget and turns the widget's signals into the Click, Scroll or Change handlers the form
 * sets. A showing_ flag, raised around the program's own widget calls, lets a signal handler run
 * inside that call tell the program's change from the user's. Sliders are also entered in a shared
 * table where their accessible interfaces find the adapter, and their step keys go through
 * KeyStep.
 */
#include "ui/qt/QtControls.h"

#include <QAccessible>
#include <QCheckBox>
#include <QHash>
#include <QKeyEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <cmath>
#include <cstdlib>
#include <optional>

#include "ui/qt/LevelMeter.h"

namespace sonivell::qt {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Runs an event of a control; an empty one is nothing.
void run(const std::function<void()>& event) {
    // Handlers stay empty until the form sets them, so a signal before then does nothing.
    if (event) event();
}

}  // namespace

// ---- Lists ----

ListAdapter::ListAdapter(QComboBox& box) : box_(box) {
    // The user's choices only: the form runs the handler of its own. A new
    // item comes as a change (assistive technology sends nothing else), then
    // as an activation when the mouse or a key chose it; the same item
    // chosen again only as an activation.
    connect(&box_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Clear, AddItem and ShowListIndex raise showing_ around their box calls, whose index
        // changes arrive here synchronously.
        if (showing_) return;
        // Its activation, if one comes, comes before the event loop turns.
        clickedFor_ = index;
        // Queued, the reset runs after any activation of this change; a change from assistive
        // technology brings none, and without the reset a later reselection of that index would
        // run no Click. -2 is never an index, unlike -1 for no item.
        QMetaObject::invokeMethod(this, [this] { clickedFor_ = -2; }, Qt::QueuedConnection);
        run(Click);
    });
    connect(&box_, &QComboBox::activated, this, [this](int index) {
        // A mouse pick of a new item finds clickedFor_ set by the change, which already ran Click;
        // reselecting the current item finds -2 and runs Click here.
        const bool clicked = clickedFor_ == index;
        clickedFor_ = -2;
        if (!clicked) run(Click);
    });
}

int ListAdapter::ListCount() const { return box_.count(); }
std::string ListAdapter::List(int index) const { return box_.itemText(index).toStdString(); }

void ListAdapter::Clear() {
    showing_ = true;
    box_.clear();
    showing_ = false;
}

void ListAdapter::AddItem(const std::string& item) {
    showing_ = true;
    box_.addItem(qs(item));
    showing_ = false;
}

int ListAdapter::ListIndex() const { return box_.currentIndex(); }

void ListAdapter::ShowListIndex(int index) {
    showing_ = true;
    // An index at or past the end shows no item.
    box_.setCurrentIndex(index < box_.count() ? index : -1);
    showing_ = false;
}

// ---- Sliders and the number box ----

namespace {

// The sliders' adapters, for their accessible interfaces.
QHash<const QObject*, SliderAdapter*>& sliderAdapters() {
    // Keyed by the slider widget; each adapter's constructor adds its entry and its destructor
    // removes it.
    static QHash<const QObject*, SliderAdapter*> adapters;
    return adapters;
}

}  // namespace

SliderAdapter::SliderAdapter(QSlider& slider) : slider_(slider) {
    connect(&slider_, &QSlider::valueChanged, this, [this] {
        // Change runs for every value, the program's own included; Scroll runs only for the
        // user's.
        if (!showing_) run(Scroll);
        run(Change);
    });
    slider_.installEventFilter(this);
    sliderAdapters().insert(&slider_, this);
}

SliderAdapter::~SliderAdapter() { sliderAdapters().remove(&slider_); }

SliderAdapter* SliderAdapter::of(const QObject* slider) { return sliderAdapters().value(slider, nullptr); }

bool SliderAdapter::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses on this slider, and only once KeyStep is set; everything else gets the
    // slider's own handling.
    if (watched != &slider_ || event->type() != QEvent::KeyPress || !KeyStep) {
        return QObject::eventFilter(watched, event);
    }
    using form::SliderKey;
    std::optional<SliderKey> key;
    switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Right: key = SliderKey::StepUp; break;
        case Qt::Key_Down:
        case Qt::Key_Left: key = SliderKey::StepDown; break;
        case Qt::Key_PageUp: key = SliderKey::PageUp; break;
        case Qt::Key_PageDown: key = SliderKey::PageDown; break;
        default: return QObject::eventFilter(watched, event);
    }
    // The user's move: Scroll and Change, as a drag.
    slider_.setValue(KeyStep(*key));
    // Consumed, so QSlider does not also step the value by its own single or page step; the
    // setValue above runs Scroll and Change, as showing_ is false.
    return true;
}

double SliderAdapter::level(std::int32_t value) const {
    return LevelOf ? LevelOf(value) : static_cast<double>(value);
}

double SliderAdapter::levelStep() const {
    // One key step measured from the current value on the level scale, since the steps need not be
    // even on it.
    if (!KeyStep) return slider_.singleStep();
    const std::int32_t value = slider_.value();
    const std::int32_t up = KeyStep(form::SliderKey::StepUp);
    // At the top no step goes up: the one down is as large.
    if (up != value) return std::abs(level(up) - level(value));
    // Say the value is at its maximum 1024 and StepDown gives 1014: up equals the value, so with
    // no LevelOf the step is 10.
    return std::abs(level(value) - level(KeyStep(form::SliderKey::StepDown)));
}

void SliderAdapter::setLevel(double level) {
    // Without ValueOfLevel the level rounds to the nearest value, 12.5 to 13; setValue then clamps
    // it to the slider's range.
    slider_.setValue(ValueOfLevel ? ValueOfLevel(level) : static_cast<std::int32_t>(std::lround(level)));
}

void SliderAdapter::SetValueText(const std::string& text) {
    const QString value = qs(text);
    if (value == valueText_) return;
    valueText_ = value;
    // Heard as the slider's description too: AT-SPI carries no value text.
    slider_.setAccessibleDescription(valueText_);
    if (QAccessible::isActive()) {
        // The event carries the level, as the accessible interface reports it, not the raw value.
        QAccessibleValueChangeEvent changed(&slider_, level(slider_.value()));
        QAccessible::updateAccessibility(&changed);
    }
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
    connect(&box_, &QCheckBox::toggled, this, [this] {
        if (!showing_) run(Click);
    });
}

bool CheckAdapter::Value() const { return box_.isChecked(); }

void CheckAdapter::ShowValue(bool checked) {
    showing_ = true;
    box_.setChecked(checked);
    showing_ = false;
}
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
    // A notice takes the fixed warning colour; other text takes the window's text colour, so an
    // earlier notice's colour does not stay.
    palette.setColor(QPalette::WindowText,
                     notice ? QColor(0xc9, 0x2a, 0x2a) : label_.window()->palette().color(QPalette::WindowText));
    label_.setPalette(palette);
    // The colour is set before this check, so the same text changing between notice and ordinary
    // is recoloured, while shown_ and the announcement run only for new text.
    if (label_.text() == qs(text)) return;
    label_.setText(qs(text));
    if (shown_) shown_();
    if (QAccessible::isActive()) {
        // NameChanged, because the label's accessible name is its text.
        QAccessibleEvent changed(&label_, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

}  // namespace sonivell::qt
