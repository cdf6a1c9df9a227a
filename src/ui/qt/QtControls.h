#pragma once

#include <QObject>

#include "form/Controls.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSlider;

namespace sonivell {
class LevelMeter;
}

// The Qt face's controls: each binds one widget of Form1.ui to its control
// interface and the widget's signals to the control's events. They decide
// nothing; none owns its widget, and each goes before its widget does (a
// QObject, so that its connections go with it).
namespace sonivell::qt {

// A choice is the user's however it came: the mouse, a key, or assistive
// technology setting the current item.
class ListAdapter final : public QObject, public form::ListControl {
public:
    explicit ListAdapter(QComboBox& box);
    int ListCount() const override;
    std::string List(int index) const override;
    void Clear() override;
    void AddItem(const std::string& item) override;
    int ListIndex() const override;
    void ShowListIndex(int index) override;

private:
    QComboBox& box_;
    bool showing_ = false;  // the program's own change: no Click
    int clickedFor_ = -2;   // the change that ran Click; its activation runs none
};

// Step keys go through KeyStep; assistive technology reads and sets the
// value as LevelOf says (the slider's accessible interface asks this).
class SliderAdapter final : public QObject, public form::SliderControl {
public:
    explicit SliderAdapter(QSlider& slider);
    ~SliderAdapter() override;
    std::int32_t Value() const override;
    std::int32_t Min() const override;
    std::int32_t Max() const override;
    void ShowValue(std::int32_t value) override;
    void SetToolTipText(const std::string& text) override;
    void SetValueText(const std::string& text) override;

    // As assistive technology sees the slider.
    [[nodiscard]] double level(std::int32_t value) const;
    [[nodiscard]] double levelStep() const;
    // A level set by assistive technology: the user's move.
    void setLevel(double level);
    [[nodiscard]] const QString& valueText() const { return valueText_; }
    // The adapter of a slider; null when it has none.
    [[nodiscard]] static SliderAdapter* of(const QObject* slider);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSlider& slider_;
    bool showing_ = false;  // the program's own value: no Scroll
    QString valueText_;
};

class NumberAdapter final : public QObject, public form::NumberControl {
public:
    explicit NumberAdapter(QDoubleSpinBox& box);
    double Value() const override;
    void ShowValue(double value) override;

private:
    QDoubleSpinBox& box_;
    bool showing_ = false;
};

class TextAdapter final : public QObject, public form::TextControl {
public:
    explicit TextAdapter(QLineEdit& edit);
    std::string Text() const override;
    void SetText(const std::string& text) override;

private:
    QLineEdit& edit_;
};

// A tick is the user's however it came: a click, the space bar, or
// assistive technology toggling the box.
class CheckAdapter final : public QObject, public form::CheckControl {
public:
    explicit CheckAdapter(QCheckBox& box);
    bool Value() const override;
    void ShowValue(bool checked) override;
    void SetVisible(bool visible) override;
    void SetCaption(const std::string& caption) override;

private:
    QCheckBox& box_;
    bool showing_ = false;
};

class ButtonAdapter final : public QObject, public form::ButtonControl {
public:
    explicit ButtonAdapter(QAbstractButton& button);
    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;

private:
    QAbstractButton& button_;
};

class LabelAdapter final : public form::LabelControl {
public:
    explicit LabelAdapter(QLabel& label) : label_(label) {}
    void SetCaption(const std::string& caption) override;
    void SetToolTipText(const std::string& text) override;

private:
    QLabel& label_;
};

class LevelMeterAdapter final : public form::LevelMeterControl {
public:
    explicit LevelMeterAdapter(LevelMeter& meter) : meter_(meter) {}
    std::int32_t Value() const override;
    void SetValue(std::int32_t value) override;
    void SetMin(std::int32_t minimum) override;
    void SetMax(std::int32_t maximum) override;
    void SetPeak(std::int32_t peak, std::chrono::milliseconds now) override;
    void ClearPeak() override;
    void SetThresholdPeak(std::int32_t threshold) override;

private:
    LevelMeter& meter_;
};

// A label whose notices show in the warning colour; assistive technology
// hears each change as a status bar's.
class StatusLineAdapter final : public form::StatusLineControl {
public:
    // shown: after each new text (the window gives a long one its room).
    explicit StatusLineAdapter(QLabel& label, std::function<void()> shown = {})
        : label_(label), shown_(std::move(shown)) {}
    void Show(const std::string& text, bool notice) override;

private:
    QLabel& label_;
    std::function<void()> shown_;
};

}  // namespace sonivell::qt
