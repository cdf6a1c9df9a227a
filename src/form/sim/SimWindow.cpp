#include "form/sim/SimWindow.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "platform/SkinnableWindow.h"

namespace sonivell::form::sim {

namespace {

void run(const std::function<void()>& event) {
    if (event) event();
}

// The kinds of control the skin helper tells apart, by Designer class.
platform::ControlKind kindOf(std::string_view className) {
    using platform::ControlKind;
    if (className == "QRadioButton") return ControlKind::OptionButton;
    if (className == "QCheckBox") return ControlKind::CheckBox;
    if (className == "QGroupBox") return ControlKind::Frame;
    if (className == "QLabel") return ControlKind::Label;
    return ControlKind::Other;
}

std::vector<platform::ControlKind> kindsOf(std::span<const LayoutControl> controls, std::string_view window) {
    std::vector<platform::ControlKind> kinds;
    for (const LayoutControl& control : controls) {
        if (control.name != window) kinds.push_back(kindOf(control.className));
    }
    return kinds;
}

// The skin helper's view, handed out while the window keeps the colours.
class SkinnableView final : public platform::SkinnableWindow {
public:
    explicit SkinnableView(platform::SkinnableWindow& window) : window_(window) {}
    platform::Hwnd windowHandle() const override { return window_.windowHandle(); }
    void setBackColor(platform::OleColor color) override { window_.setBackColor(color); }
    std::size_t controlCount() const override { return window_.controlCount(); }
    platform::ControlKind controlKind(std::size_t index) const override { return window_.controlKind(index); }
    void setControlBackColor(std::size_t index, platform::OleColor color) override {
        window_.setControlBackColor(index, color);
    }

private:
    platform::SkinnableWindow& window_;
};

}  // namespace

SimWindow::SimWindow(const LayoutControl& layout, std::span<const LayoutControl> controls)
    : caption_(layout.caption.value_or("")), skin_(kHandle, kindsOf(controls, layout.name)) {}

void SimWindow::stateChanged(bool minimizedChanged) {
    // A minimised window is not the active one.
    if (minimized_) active_ = false;
    // Qt tells of a minimise or a restore first as a hide or a show (the
    // desktop's; whether the window counts as shown does not change).
    if (minimizedChanged) run(VisibilityChanged);
    run(StateChanged);
}

void SimWindow::setMinimized(bool minimized) {
    if (minimized == minimized_) return;
    minimized_ = minimized;
    stateChanged(true);
}

void SimWindow::MarkMinimized(bool minimized) {
    // Told even when nothing changes, as a state override is.
    const bool changed = minimized != minimized_;
    minimized_ = minimized;
    stateChanged(changed);
}

void SimWindow::setVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    if (!visible) active_ = false;
    run(VisibilityChanged);
}

void SimWindow::Show() { setVisible(true); }

void SimWindow::ShowMinimized() {
    if (minimized_ && visible_) return;
    setMinimized(true);
    setVisible(true);
}

void SimWindow::Hide() { setVisible(false); }

void SimWindow::BringToFront() {
    setMinimized(false);
    setVisible(true);
    ++broughtToFront_;
    active_ = true;
}

void SimWindow::Close() {
    if (closing_) return;
    closing_ = true;
    if (Closing) Closing();
    Hide();
    closing_ = false;
}

void SimWindow::Minimize() { setMinimized(true); }

void SimWindow::Restore() {
    setMinimized(false);
    setVisible(true);
}

void SimWindow::MoveMouseOver(std::string_view control) {
    if (!PointerShapeOver(control)) return;
    if (MouseMove) MouseMove(control);
}

void SimWindow::LoadPointerImage(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("File not found: " + path);
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto le16 = [&](std::size_t at) { return static_cast<std::uint32_t>(data[at] | data[at + 1] << 8); };
    const auto le32 = [&](std::size_t at) { return le16(at) | le16(at + 2) << 16; };
    // The icon directory (6 bytes) and its first entry (16), whose image
    // must be in the file; the image itself is not decoded.
    if (data.size() < 22 || le16(0) != 0 || (le16(2) != 1 && le16(2) != 2) || le16(4) == 0 ||
        std::uint64_t{le32(18)} + le32(14) > data.size()) {
        throw std::runtime_error("Invalid picture: " + path + " is not a cursor");
    }
    const bool cursor = le16(2) == 2;
    pointerImage_ = PointerImage{cursor, cursor ? static_cast<int>(le16(10)) : 0, cursor ? static_cast<int>(le16(12)) : 0};
}

std::unique_ptr<platform::SkinnableWindow> SimWindow::Skinnable() { return std::make_unique<SkinnableView>(skin_); }

}  // namespace sonivell::form::sim
