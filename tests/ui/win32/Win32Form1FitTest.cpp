// Every text of the Win32 face whole: in the form's font and in another
// sans font, at the form's sizes and with every font half again as large,
// each label, check box, button and frame title measured in its control's
// own font fits its control; the form's places are where the layout starts
// and the window grows to hold what it holds.
#include "Win32FaceFixture.h"

#include <string>
#include <vector>

#include "ui/win32/FormPlacement.h"
#include "ui/win32/Win32Controls.h"
#include "platform/win32/WideText.h"

#include <windows.h>

namespace sonivell::testing {
namespace {

using form::Form1Layout::kControls;
using Win32Form1FitTest = Win32FaceFixture;

bool contains(const win32::PixelRect& outer, const win32::PixelRect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

bool overlap(const win32::PixelRect& a, const win32::PixelRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Words measured in a control's own font: their width and the font's line height.
struct Extent {
    int width = 0, height = 0;
};
Extent extentIn(HWND control, const std::wstring& words) {
    const HDC dc = GetDC(control);
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, words.c_str(), static_cast<int>(words.size()), &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return {size.cx, metrics.tmHeight};
}

// The words a control draws (a single "&" marks its access key), in its font.
Extent textIn(HWND control, bool marks = true) {
    const std::wstring text = platform::win32::toWideForDisplay(win32::WindowText(control));
    std::wstring words;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (marks && text[i] == L'&' && i + 1 < text.size()) ++i;
        words += text[i];
    }
    return extentIn(control, words);
}

std::wstring faceOf(HWND control) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
    const HDC dc = GetDC(control);
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return face;
}

TEST_F(Win32Form1FitTest, everyTextFitsItsControlInAnySansFontAndWithFontsHalfAgainAsLarge) {
    struct Case {
        const char* family;  // empty: the form's (Arial, or what the system shows for it)
        double scale;
        int dpi;
    };
    const std::vector<Case> cases = {
        {"", 1.0, 96}, {"", 1.5, 96}, {"", 1.5, 144}, {"DejaVu Sans", 1.0, 96}, {"DejaVu Sans", 1.5, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(*c.family ? c.family : "the form's font") + " x" + std::to_string(c.scale) + " at " +
                     std::to_string(c.dpi) + " dpi");
        win32::Form1Window& window = loadWindow({c.family, c.scale});
        if (window.dpi() != c.dpi) {
            const RECT suggested{10, 10, 900, 800};
            SendMessageW(window.window(), WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi), reinterpret_cast<LPARAM>(&suggested));
        }
        ASSERT_EQ(window.dpi(), c.dpi);
        if (*c.family && faceOf(window.control("lblDev")) != platform::win32::toWideForDisplay(c.family)) {
            std::cout << "skipped: " << c.family << " is not installed\n";
            continue;
        }
        // The widest reading the threshold's label shows, the longest
        // number of the pre-roll's box (a typed one past its top, kept).
        SetWindowTextW(window.control("lblThreshold"), L"\u221290.3 dBFS");
        SetWindowTextW(window.control("spnPreRoll"), L"999");
        SendMessageW(window.control("spnPreRoll"), WM_KILLFOCUS, 0, 0);

        RECT client{};
        GetClientRect(window.window(), &client);
        const win32::PixelRect area{0, 0, client.right, client.bottom};
        EXPECT_EQ(area, window.placeOf("Form1"));
        const int dpi = window.dpi();
        for (const form::LayoutControl& control : kControls) {
            if (control.parent.empty()) continue;
            SCOPED_TRACE(std::string(control.name));
            const HWND native = window.control(control.name);
            win32::PixelRect at = placeOf(native);
            if (control.className == "QComboBox") at.height = window.placeOf(control.name).height;  // closed
            if (const HWND arrows = window.control(std::string(control.name) + ".arrows")) {
                at.width = placeOf(arrows).x + placeOf(arrows).width - at.x;
            }
            EXPECT_EQ(at, window.placeOf(control.name));
            // Inside its frame, and everything inside the window.
            EXPECT_TRUE(contains(area, at));
            if (control.parent != "Form1") {
                EXPECT_TRUE(contains(window.placeOf(control.parent), at));
            }

            const std::string_view kind = control.className;
            if (kind == "QLabel" && control.name != "lblStatus") {
                const bool marks = (GetWindowLongPtrW(native, GWL_STYLE) & SS_NOPREFIX) == 0;
                const Extent text = textIn(native, marks);
                EXPECT_LE(text.width, at.width);
                EXPECT_LE(text.height, at.height);
            } else if (kind == "QCheckBox") {
                // The box, a gap, the words.
                const Extent text = textIn(native);
                EXPECT_LT(GetSystemMetricsForDpi(SM_CXMENUCHECK, static_cast<UINT>(dpi)) + text.width, at.width);
                EXPECT_LE(text.height, at.height);
            } else if (kind == "QPushButton") {
                // The words clear of the button's edges.
                const Extent text = textIn(native);
                const int edges = 2 * GetSystemMetricsForDpi(SM_CXEDGE, static_cast<UINT>(dpi));
                EXPECT_LT(text.width + edges, at.width);
                EXPECT_LE(text.height + edges, at.height);
            } else if (kind == "QDoubleSpinBox" || (kind == "QComboBox" && !control.items.empty())) {
                // The longest number, each entry of the form's own list, beside the arrows.
                std::vector<std::wstring> shown;
                if (kind == "QComboBox") {
                    for (int i = 0; i < static_cast<int>(SendMessageW(native, CB_GETCOUNT, 0, 0)); ++i) {
                        wchar_t item[64] = {};
                        SendMessageW(native, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
                        shown.emplace_back(item);
                    }
                } else {
                    shown.push_back(platform::win32::toWideForDisplay(win32::WindowText(native)));
                    EXPECT_EQ(win32::WindowText(native), "30.0 s");
                }
                const int arrows = GetSystemMetricsForDpi(SM_CXVSCROLL, static_cast<UINT>(dpi));
                for (const std::wstring& text : shown) {
                    EXPECT_LT(extentIn(native, text).width + arrows, at.width) << platform::win32::toUtf8(text);
                }
            } else if (kind == "QGroupBox") {
                // The title from its indent, and nothing on its line over it.
                const Extent title = textIn(native);
                const int titleRight = at.x + win32::ScaleToDpi(8, dpi) + title.width;
                EXPECT_LT(titleRight, at.x + at.width);
                for (const form::LayoutControl& inside : kControls) {
                    if (inside.parent != control.name) continue;
                    const win32::PixelRect there = window.placeOf(inside.name);
                    if (there.y < at.y + title.height) {
                        EXPECT_GE(there.x, titleRight) << inside.name;
                    }
                    // The frame's first row under its title.
                    if (there.x < titleRight) {
                        EXPECT_GE(there.y, at.y + title.height) << inside.name;
                    }
                }
            }
        }
        // No two controls of a container overlap.
        for (const form::LayoutControl& a : kControls) {
            for (const form::LayoutControl& b : kControls) {
                if (a.parent.empty() || &a >= &b || a.parent != b.parent) continue;
                EXPECT_FALSE(overlap(window.placeOf(a.name), window.placeOf(b.name))) << a.name << " and " << b.name;
            }
        }
        // The form's window as it was where everything fits; larger where not.
        const win32::PixelRect designed = win32::PlaceInWindow(kControls, form::LayoutOf(kControls, "Form1"), dpi);
        if (!*c.family && c.scale == 1.0) {
            EXPECT_EQ(area, designed);
        }
        if (c.scale > 1.0) {
            EXPECT_GT(area.width * area.height, designed.width * designed.height);
        }
        EXPECT_GE(area.width, designed.width);
        EXPECT_GE(area.height, designed.height);
    }
}

TEST_F(Win32Form1FitTest, thePointerIsOverAControlWhereItWasMovedTo) {
    std::vector<std::string> over;
    win32::Form1Window& window = loadWindow({"", 1.5});
    window.MouseMove = [&](std::string_view name) { over.emplace_back(name); };
    // Just inside each frame's far corner, where the grown layout put it.
    const std::vector<std::string> frames = {"Frame2", "Frame1", "Frame3", "Frame6"};
    for (const std::string& name : frames) {
        const win32::PixelRect at = window.placeOf(name);
        SendMessageW(window.window(), WM_MOUSEMOVE, 0, MAKELPARAM(at.x + at.width - 3, at.y + at.height - 3));
    }
    EXPECT_EQ(over, frames);
    const win32::PixelRect last = window.placeOf("Frame6");
    EXPECT_NE(last, win32::PlaceInWindow(kControls, form::LayoutOf(kControls, "Frame6"), window.dpi()));
}

}  // namespace
}  // namespace sonivell::testing
