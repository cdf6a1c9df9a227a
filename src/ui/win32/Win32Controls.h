#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "form/Controls.h"
#include "form/FormLayout.h"
#include "ui/win32/Handles.h"

// The Win32 face's controls: each binds one native control of the window
// to its control interface, and the notifications the window receives for
// it to the control's events. They decide nothing. The window owns the
// native controls (they go with it); it hands each notification to the
// control it is about (Command, Scrolled, Notify).
namespace sonivell::win32 {

class AccessibleAnnotations;
class LevelMeterWindow;
class ToolTips;

// What every native control hears from its window.
class NativeControl {
public:
    explicit NativeControl(WindowHandle window) : window_(window) {}
    virtual ~NativeControl() = default;
    NativeControl(const NativeControl&) = delete;
    NativeControl& operator=(const NativeControl&) = delete;

    [[nodiscard]] WindowHandle window() const { return window_; }
    // WM_COMMAND's notification code (BN_CLICKED, CBN_SELCHANGE, EN_CHANGE, ...).
    virtual void Command(unsigned /*code*/) {}
    // WM_HSCROLL from a trackbar.
    virtual void Scrolled() {}
    // WM_NOTIFY from a part of the control (a number box's arrows): the
    // notification code and its NMHDR; true when it was the control's,
    // with the window procedure's result.
    virtual bool Notify(unsigned /*code*/, const void* /*header*/, std::intptr_t& /*result*/) { return false; }
    // The text colour asked by WM_CTLCOLORSTATIC (0xRRGGBB); none: the system's.
    [[nodiscard]] virtual std::optional<std::uint32_t> TextColour() const { return std::nullopt; }

private:
    WindowHandle window_;
};

// A drop-down list (CBS_DROPDOWNLIST). The user's choice is CBN_SELENDOK
// (a pick from the open list, the same item too) or, with the list closed,
// CBN_SELCHANGE (the arrow keys); the program's CB_SETCURSEL says nothing.
class ListAdapter final : public NativeControl, public form::ListControl {
public:
    explicit ListAdapter(WindowHandle combo);
    int ListCount() const override;
    std::string List(int index) const override;
    void Clear() override;
    void AddItem(const std::string& item) override;
    int ListIndex() const override;
    void ShowListIndex(int index) override;
    void Command(unsigned code) override;

private:
    bool dropped_ = false;
    int lastChosen_ = -1;  // the close's own CBN_SELCHANGE repeats a choice
};

// A horizontal trackbar. Scroll is a value the user moved it to (keys,
// mouse, wheel), Change every new value. Assistive technology reads its
// value as the form says it (a level, a percentage), not the raw position.
class SliderAdapter final : public NativeControl, public form::SliderControl {
public:
    SliderAdapter(WindowHandle trackbar, const form::LayoutControl& layout, ToolTips& tips,
                  AccessibleAnnotations& annotations);
    ~SliderAdapter() override;
    std::int32_t Value() const override;
    std::int32_t Min() const override;
    std::int32_t Max() const override;
    void ShowValue(std::int32_t value) override;
    void SetToolTipText(const std::string& text) override;
    void SetValueText(const std::string& text) override;
    [[nodiscard]] const std::string& valueText() const { return valueText_; }
    void Scrolled() override;
    // A key pressed on the trackbar: true when KeyStep moved it (the
    // trackbar's own steps are raw values, too small or uneven here).
    bool KeyPressed(unsigned virtualKey);

private:
    ToolTips& tips_;
    AccessibleAnnotations& annotations_;
    std::int32_t value_ = 0;  // as last told: a notification without a move is none
    std::string valueText_;
};

// A number box: an edit with an up-down control at its right (the form
// file's spin box: range, step, decimals, suffix). The arrows and keys step
// by the box's step; typed text counts when it reads as a number.
class NumberAdapter final : public NativeControl, public form::NumberControl {
public:
    NumberAdapter(WindowHandle edit, WindowHandle arrows, const form::LayoutControl& layout);
    double Value() const override { return value_; }
    void ShowValue(double value) override;
    void Command(unsigned code) override;
    bool Notify(unsigned code, const void* header, std::intptr_t& result) override;
    [[nodiscard]] WindowHandle arrows() const { return arrows_; }

private:
    [[nodiscard]] double kept(double value) const;
    void showText();
    void userValue(double value);

    WindowHandle arrows_;
    double minimum_, maximum_, step_;
    int decimals_;
    std::string suffix_;
    double value_ = 0;
    bool showing_ = false;  // the program's own text: no Change
};

class TextAdapter final : public NativeControl, public form::TextControl {
public:
    explicit TextAdapter(WindowHandle edit) : NativeControl(edit) {}
    std::string Text() const override;
    void SetText(const std::string& text) override;
    void Command(unsigned code) override;
};

class CheckAdapter final : public NativeControl, public form::CheckControl {
public:
    explicit CheckAdapter(WindowHandle box) : NativeControl(box) {}
    bool Value() const override;
    void ShowValue(bool checked) override;
    void SetVisible(bool visible) override;
    void SetCaption(const std::string& caption) override;
    void Command(unsigned code) override;
};

class ButtonAdapter final : public NativeControl, public form::ButtonControl {
public:
    explicit ButtonAdapter(WindowHandle button) : NativeControl(button) {}
    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;
    void Command(unsigned code) override;
};

class LabelAdapter final : public NativeControl, public form::LabelControl {
public:
    LabelAdapter(WindowHandle label, ToolTips& tips) : NativeControl(label), tips_(tips) {}
    void SetCaption(const std::string& caption) override;
    void SetToolTipText(const std::string& text) override;

private:
    ToolTips& tips_;
};

// A label whose notices show in the warning colour. For assistive
// technology it is a status: its text is its name and value, and a new
// text is spoken when the reader is free.
class StatusLineAdapter final : public NativeControl, public form::StatusLineControl {
public:
    StatusLineAdapter(WindowHandle label, AccessibleAnnotations& annotations);
    void Show(const std::string& text, bool notice) override;
    std::optional<std::uint32_t> TextColour() const override;
    [[nodiscard]] bool notice() const { return notice_; }

private:
    AccessibleAnnotations& annotations_;
    bool notice_ = false;
};

class LevelMeterAdapter final : public form::LevelMeterControl {
public:
    explicit LevelMeterAdapter(LevelMeterWindow& meter) : meter_(meter) {}
    std::int32_t Value() const override;
    void SetValue(std::int32_t value) override;
    void SetMin(std::int32_t minimum) override;
    void SetMax(std::int32_t maximum) override;
    void SetPeak(std::int32_t peak, std::chrono::milliseconds now) override;
    void ClearPeak() override;
    void SetThresholdPeak(std::int32_t threshold) override;

private:
    LevelMeterWindow& meter_;
};

// The window's text of a native control, and its text set.
[[nodiscard]] std::string WindowText(WindowHandle window);
void SetWindowText(WindowHandle window, const std::string& text);

}  // namespace sonivell::win32
