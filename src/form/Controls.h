#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "form/MousePointer.h"
#include "platform/Types.h"

namespace sonivell::platform {
class SkinnableWindow;
}

// The controls a form talks to, each the few properties and events the
// form uses. A face (Qt widgets, native controls, the simulated ones of the
// tests) implements them; the form decides everything.
//
// A face calls a control's events when the user acts on it; the events
// that follow every change of a value (a text box's Change, a slider's
// Change) also come when the program sets it. A value the form shows runs
// no user event (Click, Scroll, a number box's Change): the form runs the
// control's handler itself where the system expects an assignment to run
// it. Every event may be empty.
namespace sonivell::form {

// A list a user picks one item of (a drop-down list).
class ListControl {
public:
    virtual ~ListControl() = default;
    [[nodiscard]] virtual int ListCount() const = 0;
    // The item at index (0 to ListCount() - 1).
    [[nodiscard]] virtual std::string List(int index) const = 0;
    virtual void Clear() = 0;
    virtual void AddItem(const std::string& item) = 0;
    // The chosen item; -1 when none is.
    [[nodiscard]] virtual int ListIndex() const = 0;
    // Shows item index chosen (-1: none; one out of range also none).
    virtual void ShowListIndex(int index) = 0;

    // The user chose an item (the chosen one again too).
    std::function<void()> Click;
};

// The chosen item's text; "" when none is chosen.
[[nodiscard]] std::string ListText(const ListControl& list);
// Shows the item with exactly that text chosen; nothing when there is none.
void ShowListText(ListControl& list, std::string_view text);
// Takes the item with exactly that text out of the list; nothing chosen afterwards.
void RemoveListText(ListControl& list, std::string_view text);

// A horizontal slider over whole numbers.
class SliderControl {
public:
    virtual ~SliderControl() = default;
    [[nodiscard]] virtual std::int32_t Value() const = 0;
    [[nodiscard]] virtual std::int32_t Min() const = 0;
    [[nodiscard]] virtual std::int32_t Max() const = 0;
    // Shows the value, kept within Min()..Max(); runs Change, not Scroll.
    virtual void ShowValue(std::int32_t value) = 0;
    virtual void SetToolTipText(const std::string& text) = 0;

    // The user moved the slider (each step of a drag).
    std::function<void()> Scroll;
    // Every change of the value, the program's own included; after Scroll.
    std::function<void()> Change;
};

// A number box with a fixed range and number of decimals (the pre-roll).
class NumberControl {
public:
    virtual ~NumberControl() = default;
    [[nodiscard]] virtual double Value() const = 0;
    // Shows the value as the box keeps it (rounded, within its range).
    virtual void ShowValue(double value) = 0;

    // The user changed the value.
    std::function<void()> Change;
};

// A one-line text box.
class TextControl {
public:
    virtual ~TextControl() = default;
    [[nodiscard]] virtual std::string Text() const = 0;
    // Runs Change before it returns when the text changes.
    virtual void SetText(const std::string& text) = 0;

    // Every change of the text, the program's own included.
    std::function<void()> Change;
};

class CheckControl {
public:
    virtual ~CheckControl() = default;
    [[nodiscard]] virtual bool Value() const = 0;
    // Shows the box ticked or not; runs no Click.
    virtual void ShowValue(bool checked) = 0;
    virtual void SetVisible(bool visible) = 0;

    // The user ticked or unticked the box (Value() is the new state).
    std::function<void()> Click;
};

class ButtonControl {
public:
    virtual ~ButtonControl() = default;
    [[nodiscard]] virtual std::string Caption() const = 0;
    virtual void SetCaption(const std::string& caption) = 0;

    // The user pressed the button.
    std::function<void()> Click;
};

class LabelControl {
public:
    virtual ~LabelControl() = default;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void SetToolTipText(const std::string& text) = 0;
};

// The level meter: the level on the threshold's scale as its value, and
// the latest peak drawn on the dBFS scale (LevelScale).
class LevelMeterControl {
public:
    virtual ~LevelMeterControl() = default;
    [[nodiscard]] virtual std::int32_t Value() const = 0;
    virtual void SetValue(std::int32_t value) = 0;
    virtual void SetMin(std::int32_t minimum) = 0;
    virtual void SetMax(std::int32_t maximum) = 0;
    // The latest peak (0 to 32768) heard at `now`.
    virtual void SetPeak(std::int32_t peak, std::chrono::milliseconds now) = 0;
    // Nothing heard: no level, no peak hold.
    virtual void ClearPeak() = 0;
    // The trigger's threshold on the peak scale.
    virtual void SetThresholdPeak(std::int32_t threshold) = 0;
};

// The status line under the controls.
class StatusLineControl {
public:
    virtual ~StatusLineControl() = default;
    // A notice is shown in the warning colour, other text in the window's.
    virtual void Show(const std::string& text, bool notice) = 0;
};

// A dialog window of the form's (the Options dialog): shown modally over
// the main window. Events keep coming while it is up (buffers, timers).
class DialogControl {
public:
    virtual ~DialogControl() = default;
    // Shows the dialog and returns when the user closes it: true for OK,
    // false for Cancel or the close box.
    [[nodiscard]] virtual bool ShowModal() = 0;
};

// The window itself.
class WindowControl {
public:
    virtual ~WindowControl() = default;
    virtual void SetCaption(const std::string& caption) = 0;
    // The program's own icon on the window.
    virtual void SetProgramIcon() = 0;

    // Shown on the desktop (minimised included).
    [[nodiscard]] virtual bool IsVisible() const = 0;
    // Hidden by the program, or never shown.
    [[nodiscard]] virtual bool IsHidden() const = 0;
    [[nodiscard]] virtual bool IsMinimized() const = 0;
    // Only the window's own state: the desktop's window is not asked to
    // change, nor made when there is none yet.
    virtual void MarkMinimized(bool minimized) = 0;
    virtual void Show() = 0;
    virtual void ShowMinimized() = 0;
    virtual void Hide() = 0;
    // Shown, not minimised (on the desktop too), raised and active.
    virtual void BringToFront() = 0;
    // The close box's request: runs Closing before it returns.
    virtual void Close() = 0;
    // The native window id (the owner of dialogs).
    [[nodiscard]] virtual platform::Hwnd Handle() const = 0;

    virtual void ShowPointer(MousePointerShape shape) = 0;
    // Takes the cursor file as the custom pointer's image; throws
    // std::runtime_error (the error report's description) when the file
    // holds no cursor or icon.
    virtual void LoadPointerImage(const std::string& path) = 0;
    // The window as the skin helper sees it; null when the face has none.
    [[nodiscard]] virtual std::unique_ptr<platform::SkinnableWindow> Skinnable() = 0;

    // The window's state changed (minimised, restored).
    std::function<void()> StateChanged;
    // Shown or hidden; a minimise or a restore also comes as one, before
    // its StateChanged (the window itself stays shown).
    std::function<void()> VisibilityChanged;
    // The close box (or Close()): the window closes after it.
    std::function<void()> Closing;
    // The pointer moved over the named control ("Form1": the window's
    // background) without a button held.
    std::function<void(std::string_view control)> MouseMove;
};

}  // namespace sonivell::form
