#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "form/Controls.h"
#include "form/OptionsForm.h"
#include "ui/win32/Handles.h"
#include "ui/win32/Win32Controls.h"

namespace sonivell::win32 {

class ToolTips;

// The Options dialog's Win32 face: a window owned by the main window with a
// native control for each control of frmOptions.ui at its place (at the
// owner's density), in its font and tab order, bound to OptionsForm's
// controls. Modal: the owner is disabled while it is up; Enter is OK (or
// the focused button), Escape and the close box Cancel. Made hidden; shown
// by ShowModal, which returns when the user closes it.
class OptionsDialog final : public OptionsFace, private form::DialogControl {
public:
    explicit OptionsDialog(WindowHandle owner);
    ~OptionsDialog() override;
    OptionsDialog(const OptionsDialog&) = delete;
    OptionsDialog& operator=(const OptionsDialog&) = delete;

    [[nodiscard]] OptionsControls controls() override;

    // ---- What a test sees ----
    [[nodiscard]] WindowHandle window() const { return window_; }
    [[nodiscard]] WindowHandle control(std::string_view name) const;
    // The window class of the dialog (a test finds it by class).
    static constexpr const wchar_t* kClassName = L"SonivellOptions";

    // The window procedure's work (public for the procedure only).
    std::intptr_t Message(WindowHandle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

private:
    bool ShowModal() override;
    void CreateControls(int dpi);
    void End(bool ok);

    WindowHandle owner_;
    WindowHandle window_ = nullptr;
    std::vector<HFONT__*> fonts_;  // owned
    std::unique_ptr<ToolTips> tips_;
    std::map<std::string, WindowHandle, std::less<>> controls_;
    std::map<WindowHandle, NativeControl*> natives_;
    std::unique_ptr<NumberAdapter> spnSilenceTimeout_;
    std::unique_ptr<NumberAdapter> spnMinimumSound_;
    std::unique_ptr<NumberAdapter> spnMaximumLength_;
    std::unique_ptr<NumberAdapter> spnKeepFree_;
    bool running_ = false;
    bool accepted_ = false;
};

}  // namespace sonivell::win32
