#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "form/Controls.h"
#include "form/FormLayout.h"
#include "platform/sim/SimSkinnableWindow.h"

namespace sonivell::form::sim {

// A simulated top-level window: shown or hidden, minimised or not, with the
// events a desktop window sends in the order Qt sends them (a minimise told
// as a hide and then a state change, a state change before the show of
// showMinimized, a close request before the hide).
class SimWindow final : public WindowControl {
public:
    // The custom pointer's image as far as the window needs it.
    struct PointerImage {
        bool cursor = false;  // a cursor file (an icon file otherwise)
        int hotX = 0;
        int hotY = 0;
    };
    static constexpr platform::Hwnd kHandle = 0x5F01;

    // `controls`: the form's other controls, whose kinds the skin helper sees.
    SimWindow(const LayoutControl& layout, std::span<const LayoutControl> controls);

    void SetCaption(const std::string& caption) override { caption_ = caption; }
    void SetProgramIcon() override { programIcon_ = true; }
    bool IsVisible() const override { return visible_; }
    bool IsHidden() const override { return !visible_; }
    bool IsMinimized() const override { return minimized_; }
    void MarkMinimized(bool minimized) override;
    void Show() override;
    void ShowMinimized() override;
    void Hide() override;
    void BringToFront() override;
    void Close() override;
    platform::Hwnd Handle() const override { return kHandle; }
    void ShowPointer(MousePointerShape shape) override { pointer_ = shape; }
    // Reads the file's icon directory: a cursor or icon file with at least
    // one image, else the error report's "Invalid picture".
    void LoadPointerImage(const std::string& path) override;
    // The window and its controls as the skin helper colours them (skin()).
    std::unique_ptr<platform::SkinnableWindow> Skinnable() override;

    // ---- What the user and the desktop do ----
    // The title bar's minimise button.
    void Minimize();
    // The task list's restore: the window comes back at its normal size.
    void Restore();
    // The pointer moves over the named control, as a face forwards it (only
    // the controls of the pointer table are watched).
    void MoveMouseOver(std::string_view control);

    // ---- What a test sees ----
    [[nodiscard]] const std::string& caption() const { return caption_; }
    [[nodiscard]] bool programIcon() const { return programIcon_; }
    [[nodiscard]] MousePointerShape pointer() const { return pointer_; }
    [[nodiscard]] const std::optional<PointerImage>& pointerImage() const { return pointerImage_; }
    // Times the window was raised and made active.
    [[nodiscard]] int broughtToFront() const { return broughtToFront_; }
    [[nodiscard]] bool active() const { return active_; }
    // The colours the skin helper gave the window and its controls (in the
    // layout's order, the window left out).
    [[nodiscard]] platform::sim::SimSkinnableWindow& skin() { return skin_; }

private:
    void setMinimized(bool minimized);
    void stateChanged(bool minimizedChanged);
    void setVisible(bool visible);

    std::string caption_;
    bool programIcon_ = false;
    bool visible_ = false;
    bool minimized_ = false;
    bool closing_ = false;
    bool active_ = false;
    int broughtToFront_ = 0;
    MousePointerShape pointer_ = MousePointerShape::Default;
    std::optional<PointerImage> pointerImage_;
    platform::sim::SimSkinnableWindow skin_;
};

}  // namespace sonivell::form::sim
