/*
 * Adapts native controls (combo box, trackbar, edit with up-down arrows, edit, check box, button,
 * label, status label, level meter) to the form's control interfaces. Reads and writes go through
 * control messages, and the owning window passes notifications in through Command or Notify, where
 * they become the form's Click, Change and Scroll events. The list, slider and number adapters
 * keep the last value they reported, so a repeat raises no event. Text crosses as UTF-8 through
 * WindowText and SetWindowText.
 */
#include "ui/win32/Win32Controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ui/win32/AccessibleAnnotations.h"
#include "ui/win32/LevelMeterWindow.h"
#include "ui/win32/ToolTips.h"
#include "platform/win32/WideText.h"

#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

namespace sonivell::win32 {

namespace {

// Runs an event of a control; an empty one is nothing.
void run(const std::function<void()>& event) {
    // Events are std::function members that may be left unset.
    if (event) event();
}

LRESULT send(WindowHandle window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessageW(window, message, wParam, lParam);
}

// The trackbar's step keys go to its adapter first.
LRESULT CALLBACK sliderKeys(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    // data is the SliderAdapter set by its constructor; a key it handles is eaten, any other
    // reaches the trackbar's own handling.
    if (message == WM_KEYDOWN && reinterpret_cast<SliderAdapter*>(data)->KeyPressed(static_cast<unsigned>(wParam))) {
        return 0;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

std::string WindowText(WindowHandle window) {
    // The buffer has room for the terminator: "Hi" needs three wide characters.
    const int length = GetWindowTextLengthW(window);
    std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    return platform::win32::toUtf8(std::wstring_view(text.data()));
}

void SetWindowText(WindowHandle window, const std::string& text) { SetWindowTextW(window, platform::win32::toWideForDisplay(text).c_str()); }

// ---- Lists ----

ListAdapter::ListAdapter(WindowHandle combo) : NativeControl(combo) {}

int ListAdapter::ListCount() const { return static_cast<int>(send(window(), CB_GETCOUNT)); }

std::string ListAdapter::List(int index) const {
    const LRESULT length = send(window(), CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
    // An index out of range gives CB_ERR and an empty string.
    if (length == CB_ERR) return {};
    std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1, L'\0');
    send(window(), CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    return platform::win32::toUtf8(std::wstring_view(text.data()));
}

void ListAdapter::Clear() {
    send(window(), CB_RESETCONTENT);
    // lastChosen_ is reset so that the first pick after clearing counts as a change.
    lastChosen_ = -1;
}

void ListAdapter::AddItem(const std::string& item) {
    const std::wstring wide = platform::win32::toWideForDisplay(item);
    send(window(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

int ListAdapter::ListIndex() const {
    const LRESULT index = send(window(), CB_GETCURSEL);
    return index == CB_ERR ? -1 : static_cast<int>(index);
}

void ListAdapter::ShowListIndex(int index) {
    // An index outside the list shows no selection: 5 in a three-item list becomes -1.
    const int shown = index >= 0 && index < ListCount() ? index : -1;
    send(window(), CB_SETCURSEL, static_cast<WPARAM>(shown));
    lastChosen_ = shown;
}

void ListAdapter::Command(unsigned code) {
    switch (code) {
        // dropped_ says whether the list is open, which decides how CBN_SELCHANGE is read.
        case CBN_DROPDOWN: dropped_ = true; break;
        case CBN_CLOSEUP: dropped_ = false; break;
        case CBN_SELENDOK:
            // A pick from the open list, the chosen item again included.
            lastChosen_ = ListIndex();
            run(Click);
            break;
        case CBN_SELCHANGE:
            // Moving through the open list is no choice yet; with it closed
            // the keys choose, and the change that follows a pick repeats it.
            if (dropped_ || ListIndex() == lastChosen_) break;
            lastChosen_ = ListIndex();
            run(Click);
            break;
        default: break;
    }
}

// ---- Sliders and the number box ----

SliderAdapter::SliderAdapter(WindowHandle trackbar, const form::LayoutControl& layout, ToolTips& tips,
                             AccessibleAnnotations& annotations)
    : NativeControl(trackbar), tips_(tips), annotations_(annotations) {
    // Without values in the layout the range is 0 to 99, with steps of 1 and pages of 10.
    send(window(), TBM_SETRANGEMIN, FALSE, layout.minimum.value_or(0));
    send(window(), TBM_SETRANGEMAX, FALSE, layout.maximum.value_or(99));
    send(window(), TBM_SETLINESIZE, 0, layout.singleStep.value_or(1));
    send(window(), TBM_SETPAGESIZE, 0, layout.pageStep.value_or(10));
    send(window(), TBM_SETPOS, TRUE, layout.value.value_or(0));
    // value_ starts at the initial position, so the first user move is compared against it.
    value_ = Value();
    // The subclass id and its data are both the adapter; the destructor removes it by the same id.
    SetWindowSubclass(window(), &sliderKeys, reinterpret_cast<UINT_PTR>(this), reinterpret_cast<DWORD_PTR>(this));
}

SliderAdapter::~SliderAdapter() {
    // The trackbar may already have been destroyed along with its parent.
    if (IsWindow(window())) RemoveWindowSubclass(window(), &sliderKeys, reinterpret_cast<UINT_PTR>(this));
}

bool SliderAdapter::KeyPressed(unsigned virtualKey) {
    // Without KeyStep the trackbar steps by itself with its line and page sizes.
    if (!KeyStep) return false;
    using form::SliderKey;
    SliderKey key{};
    // As on Linux: right and up are louder, and so is Page Up.
    switch (virtualKey) {
        case VK_RIGHT:
        case VK_UP: key = SliderKey::StepUp; break;
        case VK_LEFT:
        case VK_DOWN: key = SliderKey::StepDown; break;
        case VK_PRIOR: key = SliderKey::PageUp; break;
        case VK_NEXT: key = SliderKey::PageDown; break;
        default: return false;
    }
    // KeyStep gives the new position, clamped to the range: 105 on a 0 to 99 trackbar becomes 99.
    send(window(), TBM_SETPOS, TRUE, std::clamp(KeyStep(key), Min(), Max()));
    Scrolled();  // the user's move: Scroll, then Change
    return true;
}

std::int32_t SliderAdapter::Value() const { return static_cast<std::int32_t>(send(window(), TBM_GETPOS)); }
std::int32_t SliderAdapter::Min() const { return static_cast<std::int32_t>(send(window(), TBM_GETRANGEMIN)); }
std::int32_t SliderAdapter::Max() const { return static_cast<std::int32_t>(send(window(), TBM_GETRANGEMAX)); }

void SliderAdapter::ShowValue(std::int32_t value) {
    send(window(), TBM_SETPOS, TRUE, std::clamp(value, Min(), Max()));
    // The clamped position is what is compared: ShowValue(150) with a maximum of 99 when already
    // at 99 raises no Change.
    if (Value() == value_) return;
    value_ = Value();
    run(Change);
}

void SliderAdapter::SetToolTipText(const std::string& text) { tips_.set(window(), text); }

void SliderAdapter::SetValueText(const std::string& text) {
    // A repeated text is skipped, so assistive technology hears each reading once.
    if (text == valueText_) return;
    valueText_ = text;
    annotations_.value(window(), text);
    AccessibleAnnotations::valueChanged(window());
}

void SliderAdapter::Scrolled() {
    // Every step of a drag and every key; TB_ENDTRACK and the like move nothing.
    if (Value() == value_) return;
    value_ = Value();
    run(Scroll);
    run(Change);
}

NumberAdapter::NumberAdapter(WindowHandle edit, WindowHandle arrows, const form::LayoutControl& layout)
    : NativeControl(edit),
      arrows_(arrows),
      minimum_(layout.minimumNumber.value_or(0.0)),
      maximum_(layout.maximumNumber.value_or(99.99)),
      step_(layout.singleStepNumber.value_or(1.0)),
      decimals_(layout.decimals.value_or(2)),
      suffix_(layout.suffix.value_or("")) {
    value_ = kept(layout.valueNumber.value_or(minimum_));
    showText();
}

double NumberAdapter::kept(double value) const {
    // Rounds to the box's decimals, then clamps: with one decimal 2.46 becomes 2.5, and 120 with a
    // maximum of 99.99 becomes 99.99.
    const double scale = std::pow(10.0, decimals_);
    return std::clamp(std::round(value * scale) / scale, minimum_, maximum_);
}

void NumberAdapter::showText() {
    char text[64];
    // The value is written with exactly decimals_ digits, 2.5 with two decimals as "2.50",
    // followed by the suffix.
    std::snprintf(text, sizeof text, "%.*f", decimals_, value_);
    // showing_ marks the EN_CHANGE of this SetWindowText as the box's own, so Command does not
    // read it as typing.
    showing_ = true;
    SetWindowText(window(), text + suffix_);
    showing_ = false;
}

// A value set by the program raises no Change.
void NumberAdapter::ShowValue(double value) {
    value_ = kept(value);
    showText();
}

void NumberAdapter::userValue(double value) {
    const double now = kept(value);
    // A value that rounds to the one kept raises no Change.
    if (now == value_) return;
    value_ = now;
    run(Change);
}

void NumberAdapter::Command(unsigned code) {
    if (code == EN_CHANGE && !showing_) {
        // The typed number counts as soon as it reads as one; the suffix may stay.
        std::string text = WindowText(window());
        if (!suffix_.empty() && text.size() >= suffix_.size() &&
            text.compare(text.size() - suffix_.size(), suffix_.size(), suffix_) == 0) {
            text.resize(text.size() - suffix_.size());
        }
        for (char& c : text) {
            // A comma is read as the decimal mark, so "2,5" parses as 2.5.
            if (c == ',') c = '.';
        }
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // strtod must use the whole text: "2x" or a lone "-" changes nothing, and the typed text
        // stays until the focus leaves.
        if (end != text.c_str() && *end == '\0') userValue(value);
    } else if (code == EN_KILLFOCUS) {
        showText();  // what the box keeps, rounded and within its range
    }
}

bool NumberAdapter::Notify(unsigned code, const void* header, std::intptr_t& result) {
    if (code != UDN_DELTAPOS) return false;
    const auto* delta = static_cast<const NMUPDOWN*>(header);
    // Up adds a step; the arrows' own position stays: the box keeps the value.
    userValue(value_ + (delta->iDelta > 0 ? step_ : -step_));
    showText();
    result = 1;
    return true;
}

// ---- Text, check boxes, buttons, labels ----

std::string TextAdapter::Text() const { return WindowText(window()); }

void TextAdapter::SetText(const std::string& text) {
    // EN_CHANGE runs Change before this returns, when the text changes.
    if (text != Text()) SetWindowText(window(), text);
}

void TextAdapter::Command(unsigned code) {
    // Every EN_CHANGE runs Change, including one caused by SetText.
    if (code == EN_CHANGE) run(Change);
}

bool CheckAdapter::Value() const { return send(window(), BM_GETCHECK) == BST_CHECKED; }
void CheckAdapter::ShowValue(bool checked) { send(window(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED); }
// SW_SHOWNA shows the box without activating it.
void CheckAdapter::SetVisible(bool visible) { ShowWindow(window(), visible ? SW_SHOWNA : SW_HIDE); }
void CheckAdapter::SetCaption(const std::string& caption) { SetWindowText(window(), caption); }

void CheckAdapter::Command(unsigned code) {
    if (code == BN_CLICKED) run(Click);
}

std::string ButtonAdapter::Caption() const { return WindowText(window()); }
void ButtonAdapter::SetCaption(const std::string& caption) { SetWindowText(window(), caption); }

void ButtonAdapter::Command(unsigned code) {
    if (code == BN_CLICKED) run(Click);
}

void LabelAdapter::SetCaption(const std::string& caption) { SetWindowText(window(), caption); }
void LabelAdapter::SetToolTipText(const std::string& text) { tips_.set(window(), text); }

StatusLineAdapter::StatusLineAdapter(WindowHandle label, AccessibleAnnotations& annotations)
    : NativeControl(label), annotations_(annotations) {
    // The status bar role and a polite live region let screen readers announce new text without
    // interrupting.
    annotations_.role(window(), ROLE_SYSTEM_STATUSBAR);
    annotations_.politeLiveRegion(window());
    annotations_.value(window(), WindowText(window()));
}

void StatusLineAdapter::Show(const std::string& text, bool notice) {
    notice_ = notice;
    InvalidateRect(window(), nullptr, TRUE);  // the colour may change alone
    // Unchanged text only needs the repaint above.
    if (text == WindowText(window())) return;
    SetWindowText(window(), text);
    // Its name is its text, and the system tells that change with the
    // text; the value and the live region are ours to tell.
    annotations_.value(window(), text);
    AccessibleAnnotations::valueChanged(window());
    AccessibleAnnotations::liveRegionChanged(window());
}

std::optional<std::uint32_t> StatusLineAdapter::TextColour() const {
    // Only a notice has its own colour; nullopt leaves the label's usual one.
    if (!notice_) return std::nullopt;
    return 0xc92a2a;  // the warning colour of the Qt face
}

// ---- The meter ----

std::int32_t LevelMeterAdapter::Value() const { return meter_.value(); }
// The meter adapter forwards each call to LevelMeterWindow, which does the drawing and the peak
// hold.
void LevelMeterAdapter::SetValue(std::int32_t value) { meter_.setValue(value); }
void LevelMeterAdapter::SetMin(std::int32_t minimum) { meter_.setMinimum(minimum); }
void LevelMeterAdapter::SetMax(std::int32_t maximum) { meter_.setMaximum(maximum); }
void LevelMeterAdapter::SetPeak(std::int32_t peak, std::chrono::milliseconds now) { meter_.setPeak(peak, now); }
void LevelMeterAdapter::ClearPeak() { meter_.clearPeak(); }
void LevelMeterAdapter::SetThresholdPeak(std::int32_t threshold) { meter_.setThresholdPeak(threshold); }

}  // namespace sonivell::win32
