/*
 * A scripted window for tests. It reports the handle it was built with and a list of controls
 * whose kinds come from the constructor. It stores each back colour set on the window or on a
 * control, so a test can read them back. Setting the window's own colour can be made to throw with
 * failColours.
 */
#pragma once

#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/SkinnableWindow.h"

namespace sonivell::platform::sim {

// A window with the controls a test gives it; remembers the colours set.
class SimSkinnableWindow final : public SkinnableWindow {
public:
    struct Control {
        ControlKind kind;
        std::optional<OleColor> backColor;
    };

    explicit SimSkinnableWindow(Hwnd handle, std::vector<ControlKind> kinds = {}) : handle_(handle) {
        // Every control starts without a colour, so one that was never set reads as nullopt rather
        // than as some default.
        for (const ControlKind kind : kinds) controls_.push_back({kind, std::nullopt});
    }

    Hwnd windowHandle() const override { return handle_; }
    void setBackColor(OleColor color) override {
        // The throw comes before the store, so a failed call leaves the previous colour in place.
        if (failColours_) throw std::runtime_error("Invalid property value");
        backColor_ = color;
    }
    std::size_t controlCount() const override { return controls_.size(); }
    // at() throws std::out_of_range for an index at or past controlCount(), both here and in
    // setControlBackColor.
    ControlKind controlKind(std::size_t index) const override { return controls_.at(index).kind; }
    void setControlBackColor(std::size_t index, OleColor color) override { controls_.at(index).backColor = color; }

    void failColours(bool fail) { failColours_ = fail; }
    [[nodiscard]] const std::optional<OleColor>& backColor() const { return backColor_; }
    [[nodiscard]] const std::vector<Control>& controls() const { return controls_; }

private:
    Hwnd handle_;
    std::optional<OleColor> backColor_;
    std::vector<Control> controls_;
    bool failColours_ = false;
};

}  // namespace sonivell::platform::sim
