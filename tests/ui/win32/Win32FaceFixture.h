// Form1 on its Win32 face over the simulated platform: the real window and
// native controls (under Wine here), the simulated clock, devices and files.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "form/Form1SimFixture.h"
#include "form/Form1Layout.h"
#include "ui/win32/Form1Window.h"

#include <windows.h>

namespace sonivell::testing {

// Where a child window lies in its parent's client area.
inline win32::PixelRect placeOf(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

struct Win32FaceFixture : Form1SimFixture {
    std::unique_ptr<win32::Form1Window> window;

    void TearDown() override {
        window.reset();
        Form1SimFixture::TearDown();
    }
    // A new window through its start-up, in the form's fonts or others.
    win32::Form1Window& loadWindow(win32::Form1Window::FontChange fonts = {}) {
        window.reset();
        window = std::make_unique<win32::Form1Window>(services(rig.settings), std::move(fonts));
        window->form().Form_Load();
        return *window;
    }
    [[nodiscard]] win32::WindowHandle control(std::string_view name) const {
        const win32::WindowHandle found = window->control(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

}  // namespace sonivell::testing
