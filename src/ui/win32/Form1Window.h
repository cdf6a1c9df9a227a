#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "form/Controls.h"
#include "form/Form1.h"
#include "form/FormLayout.h"
#include "platform/SkinnableWindow.h"
#include "ui/win32/FormPlacement.h"
#include "ui/win32/Handles.h"
#include "ui/win32/Win32Controls.h"

struct tagMSG;

namespace sonivell::win32 {

class AccessibleAnnotations;
class LevelMeterWindow;
class ToolTips;

// Form1's Win32 face: a top-level window with a native control for each
// control of the form file, at its place (scaled to the monitor's density,
// again when the window moves to another monitor), in its font, in the form's
// tab order; each bound to its control interface, and the window itself
// bound as the form's WindowControl. Everything the window does is decided by
// Form1 (form()); this forwards the window's messages to it and shows what
// it says. The program's message loop hands every message to
// PreTranslateMessage first, for the keyboard of a dialog (Tab, arrows, Enter).
// A control whose text needs more room than its place takes it (FitToText):
// the places are where the layout starts, and the window may grow.
class Form1Window final : public form::WindowControl {
public:
    // Fonts other than the form file's: another family, every size scaled
    // (what a user's larger fonts do to the texts). Empty: the form's.
    struct FontChange {
        std::string family;
        double scale = 1.0;
    };
    explicit Form1Window(Form1Services services);
    Form1Window(Form1Services services, FontChange fonts);
    ~Form1Window() override;
    Form1Window(const Form1Window&) = delete;
    Form1Window& operator=(const Form1Window&) = delete;

    [[nodiscard]] Form1& form() { return *form_; }

    // The window's keyboard (IsDialogMessage): true when the message was
    // the window's and has been handled.
    bool PreTranslateMessage(tagMSG& message);

    // ---- What a test and the program see ----
    [[nodiscard]] WindowHandle window() const { return window_; }
    // The native control of the form file's control; null when it has none.
    [[nodiscard]] WindowHandle control(std::string_view name) const;
    // The density the window is laid out for.
    [[nodiscard]] int dpi() const { return dpi_; }
    // Where the form file's control lies in the client area, its text fitted.
    [[nodiscard]] PixelRect placeOf(std::string_view name) const;
    [[nodiscard]] LevelMeterWindow& meter() { return *meter_; }
    [[nodiscard]] ToolTips& toolTips() { return *tips_; }
    // The names given through the accessibility runtime, by control (empty
    // where the runtime took none).
    [[nodiscard]] const std::map<std::string, std::string, std::less<>>& givenNames() const { return givenNames_; }
    [[nodiscard]] StatusLineAdapter& statusLine() { return *lblStatus_; }

    // form::WindowControl
    void SetCaption(const std::string& caption) override;
    void SetProgramIcon() override;
    bool IsVisible() const override;
    bool IsHidden() const override { return !IsVisible(); }
    bool IsMinimized() const override { return minimized_; }
    void MarkMinimized(bool minimized) override { minimized_ = minimized; }
    void Show() override;
    void ShowMinimized() override;
    void Hide() override;
    void BringToFront() override;
    void Close() override;
    platform::Hwnd Handle() const override;
    void ShowPointer(MousePointerShape shape) override;
    void LoadPointerImage(const std::string& path) override;
    std::unique_ptr<platform::SkinnableWindow> Skinnable() override { return nullptr; }

    // The window procedure's work (public for the procedure only).
    std::intptr_t Message(WindowHandle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

private:
    struct Fonts;

    void CreateControls();
    // Names the controls no label before them names.
    void NameControls();
    WindowHandle CreateControl(const form::LayoutControl& layout, int id, bool tabStop);
    // Places and sizes every control, and the window's client area, for `dpi`.
    void LayOut(int dpi);
    // The places at `dpi` with room for every text in the fonts it shows.
    [[nodiscard]] std::map<std::string, PixelRect, std::less<>> FitToText(int dpi) const;
    void BindControls(Form1Services services);
    // The native control a notification is about (by window, else by id).
    [[nodiscard]] NativeControl* ControlOf(WindowHandle window, unsigned id) const;
    // The pointer-table control the pointer is over (client coordinates).
    [[nodiscard]] std::string_view ControlAt(int x, int y) const;
    void SizeChanged(unsigned kind);

    std::span<const form::LayoutControl> layout_;
    WindowHandle window_ = nullptr;
    HBRUSH__* background_ = nullptr;  // owned
    std::uint32_t backgroundRgb_ = 0xffffff;
    int dpi_ = kFormDpi;
    bool minimized_ = false;
    FontChange fontChange_;
    std::unique_ptr<Fonts> fonts_;
    std::map<std::string, PixelRect, std::less<>> places_;  // by the form file's name, fitted
    std::unique_ptr<ToolTips> tips_;
    std::unique_ptr<AccessibleAnnotations> annotations_;
    std::unique_ptr<LevelMeterWindow> meter_;
    std::map<std::string, WindowHandle, std::less<>> controls_;  // by the form file's name
    std::map<WindowHandle, NativeControl*> natives_;  // the adapters, by their windows
    std::map<std::string, std::string, std::less<>> givenNames_;
    MousePointerShape pointerShape_ = MousePointerShape::Default;
    HICON__* customPointer_ = nullptr;  // owned; the cursor file's image
    HACCEL__* accelerators_ = nullptr;  // owned: Ctrl+Q
    HICON__* bigIcon_ = nullptr;  // owned: the window's icons
    HICON__* smallIcon_ = nullptr;

    // The adapters, then the form: the form goes first.
    std::unique_ptr<ButtonAdapter> PushButton1_;
    std::unique_ptr<ListAdapter> cboDev_;
    std::unique_ptr<ListAdapter> cboRecLine_;
    std::unique_ptr<SliderAdapter> sldVol_;
    std::unique_ptr<LabelAdapter> lblVolPer_;
    std::unique_ptr<SliderAdapter> Slider2_;
    std::unique_ptr<LabelAdapter> lblThreshold_;
    std::unique_ptr<NumberAdapter> spnPreRoll_;
    std::unique_ptr<TextAdapter> Text1_;
    std::unique_ptr<ButtonAdapter> PushButton9_;
    std::unique_ptr<ListAdapter> cboFormat_;
    std::unique_ptr<CheckAdapter> Check3_;
    std::unique_ptr<CheckAdapter> Check8_;
    std::unique_ptr<LevelMeterAdapter> ProgressBar1_;
    std::unique_ptr<StatusLineAdapter> lblStatus_;
    std::unique_ptr<ButtonAdapter> cmdOptions_;
    std::unique_ptr<ButtonAdapter> cmdNoise_;
    std::unique_ptr<Form1> form_;
};

}  // namespace sonivell::win32
