/*
 * A child window that draws a level meter: a trough filled to the current peak, in the highlight
 * colour up to a threshold marker and red past it, a peak-hold line, a scale of ticks and labels
 * under it, and the reading to its right. The window procedure finds the object through
 * GWLP_USERDATA, set by the constructor and cleared by the destructor, and hands painting to
 * paint(). The setters for the peak, threshold and fonts repaint only what their change moves.
 * Every position is derived anew from the client size and the window's dpi through bar(), and
 * paint() tells the accessibility annotations the reading it has just drawn.
 */
#include "ui/win32/LevelMeterWindow.h"

#include <algorithm>
#include <string>

#include "platform/win32/WideText.h"
#include "ui/win32/AccessibleAnnotations.h"

#include <windows.h>
#include <oleacc.h>

namespace sonivell::win32 {

namespace {

constexpr wchar_t kClassName[] = L"SonivellLevelMeter";
// Sound that would start a recording: the recorder's red.
const COLORREF kAboveThreshold = RGB(0xe0, 0x31, 0x31);
// In the form's pixels (96 dpi).
constexpr int kBarTop = 3;
constexpr int kBarHeight = 15;
constexpr int kEdge = 10;  // room for the first and last labels' halves

LRESULT CALLBACK meterProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The user data is zero until the constructor stores the object and after the destructor
    // clears it; messages in that time, such as those of CreateWindowExW, go to DefWindowProcW.
    auto* meter = reinterpret_cast<LevelMeterWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_PAINT:
            if (meter != nullptr) {
                meter->paint();
                return 0;
            }
            break;
        // Reporting the background as erased skips an erase that would show before the off-screen
        // copy arrives.
        case WM_ERASEBKGND: return 1;  // paint() fills everything
        // Mouse messages over the meter go to the window beneath it, the form, as though the meter
        // were not there.
        case WM_NCHITTEST: return HTTRANSPARENT;  // the pointer belongs to the window under it
        default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void registerClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &meterProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kClassName;
    (void)RegisterClassExW(&windowClass);  // again: already there
}

int textWidth(HDC dc, const std::wstring& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

void fill(HDC dc, int left, int top, int width, int height, COLORREF colour) {
    if (width <= 0 || height <= 0) return;
    const RECT r{left, top, left + width, top + height};
    SetBkColor(dc, colour);
    // ETO_OPAQUE with no text fills the rectangle in the background colour, a solid fill without
    // creating a brush; the device context keeps that background colour afterwards.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

}  // namespace

LevelMeterWindow::LevelMeterWindow(WindowHandle parent, AccessibleAnnotations& annotations)
    : annotations_(annotations) {
    registerClass();
    window_ = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    // Without a window there is nothing to bind or annotate; the destructor then skips destroying
    // it.
    if (window_ == nullptr) return;
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    annotations_.role(window_, ROLE_SYSTEM_PROGRESSBAR);
    // told_ starts as the text paint() would show, so the first paint announces nothing unless the
    // reading has changed.
    told_ = LevelScale::PeakText(peak());
    annotations_.value(window_, told_);
}

LevelMeterWindow::~LevelMeterWindow() {
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

void LevelMeterWindow::setValue(int value) { value_ = std::clamp(value, minimum_, maximum_); }

// Minimum and maximum never cross: with 0..100, setMinimum(150) makes the range 150..150 and the
// value 150. None of these range setters repaints.
void LevelMeterWindow::setMinimum(int minimum) {
    minimum_ = minimum;
    maximum_ = std::max(minimum_, maximum_);
    value_ = std::clamp(value_, minimum_, maximum_);
}

void LevelMeterWindow::setMaximum(int maximum) {
    maximum_ = maximum;
    minimum_ = std::min(minimum_, maximum_);
    value_ = std::clamp(value_, minimum_, maximum_);
}

void LevelMeterWindow::setPeak(std::int32_t peak, std::chrono::milliseconds now) {
    // The strip is repainted only when take() returns true.
    if (reading_.take(peak, now)) invalidateStrip();
}

void LevelMeterWindow::clearPeak() {
    if (reading_.clear()) invalidateStrip();
}

void LevelMeterWindow::setThresholdPeak(std::int32_t threshold) {
    // An unchanged threshold costs nothing; a new one repaints the whole window, since the marker,
    // the notch and the reading's colour all move with it.
    if (threshold == threshold_) return;
    threshold_ = threshold;
    InvalidateRect(window_, nullptr, FALSE);
}

void LevelMeterWindow::setFont(HFONT__* font, HFONT__* scaleFont) {
    font_ = font;
    scaleFont_ = scaleFont;
    // The whole window repaints because the reading's font sizes the bar and the scale's font
    // draws the labels.
    InvalidateRect(window_, nullptr, FALSE);
}

int LevelMeterWindow::clientWidth() const {
    RECT r{};
    GetClientRect(window_, &r);
    return r.right - r.left;
}

int LevelMeterWindow::clientHeight() const {
    RECT r{};
    GetClientRect(window_, &r);
    return r.bottom - r.top;
}

int LevelMeterWindow::dpiScaled(int pixels) const {
    // MulDiv rounds to the nearest: the bar's 15 form pixels at 144 dpi are 22.5, giving 23.
    return MulDiv(pixels, static_cast<int>(GetDpiForWindow(window_)), 96);
}

LevelMeterWindow::Bar LevelMeterWindow::bar() const {
    // The reading's room: the widest reading in the reading's font.
    int readout = dpiScaled(80);
    if (HDC dc = GetDC(window_)) {
        const HGDIOBJ old = font_ != nullptr ? SelectObject(dc, font_) : nullptr;
        // Ten scaled pixels are added to the measured text as a gap.
        readout = textWidth(dc, platform::win32::toWideForDisplay(LevelScale::PeakText(1))) + dpiScaled(10);
        if (old != nullptr) SelectObject(dc, old);
        ReleaseDC(window_, dc);
    }
    const int edge = dpiScaled(kEdge);
    // At 96 dpi, a client 300 wide and a reading room of 60 give edges of 10 and a bar 300 - 60 -
    // 20 = 220 wide, from 10 to 230; in a narrow window the bar keeps at least 10 pixels.
    return {edge, dpiScaled(kBarTop), std::max(10, clientWidth() - readout - 2 * edge), dpiScaled(kBarHeight)};
}

int LevelMeterWindow::neededHeight() const {
    // The bar, the ticks under it and the labels under them (see paint()).
    int labels = dpiScaled(12);
    if (HDC dc = GetDC(window_)) {
        const HGDIOBJ old = SelectObject(dc, scaleFont_ != nullptr ? scaleFont_ : GetStockObject(DEFAULT_GUI_FONT));
        TEXTMETRICW metrics{};
        if (GetTextMetricsW(dc, &metrics)) labels = metrics.tmHeight;
        SelectObject(dc, old);
        ReleaseDC(window_, dc);
    }
    // 3 + 15 + 1 + 1 + 5 = 25 form pixels: the bar's top, the bar, the row below it, the gap to
    // the ticks and the labelled tick's length; tmHeight is already in device pixels, so the
    // labels are added unscaled.
    return dpiScaled(kBarTop + kBarHeight + 1 + 1 + 5) + labels;
}

int LevelMeterWindow::scaleLeft() const { return bar().left; }
// The scale's ends are the bar's, so ticks and level share one mapping from peak to x.
int LevelMeterWindow::scaleRight() const { return bar().left + bar().width; }

int LevelMeterWindow::xOfPeak(std::int32_t peak) const {
    const Bar b = bar();
    return LevelScale::OffsetOfPeak(peak, b.left, b.width);
}

void LevelMeterWindow::invalidateStrip() {
    // The bar, the marker's notch and the reading; the scale below changes
    // only with the size or the font.
    const Bar b = bar();
    // The strip runs from the client area's top, where the notch begins, to one row below the bar,
    // which also covers the reading's rectangle and the marker line.
    const RECT strip{0, 0, clientWidth(), b.top + b.height + 1};
    InvalidateRect(window_, &strip, FALSE);
}

void LevelMeterWindow::paint() {
    PAINTSTRUCT ps{};
    const HDC target = BeginPaint(window_, &ps);
    const int width = clientWidth();
    const int height = clientHeight();
    // Drawn off screen and copied at once: no flicker at ten frames a second.
    const HDC dc = CreateCompatibleDC(target);
    // At least one pixel each way, so a meter still at its zero creation size gets a bitmap.
    const HBITMAP bitmap = CreateCompatibleBitmap(target, std::max(1, width), std::max(1, height));
    const HGDIOBJ oldBitmap = SelectObject(dc, bitmap);

    const HWND parent = GetParent(window_);
    // The parent's class brush makes the meter's background the form's; the system's window colour
    // serves when the class has none.
    const auto background = reinterpret_cast<HBRUSH>(GetClassLongPtrW(parent, GCLP_HBRBACKGROUND));
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, background != nullptr ? background : GetSysColorBrush(COLOR_WINDOW));

    const Bar b = bar();
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    const COLORREF below = IsWindowEnabled(window_) ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_GRAYTEXT);
    // The trough.
    fill(dc, b.left, b.top, b.width, b.height, GetSysColor(COLOR_BTNSHADOW));
    fill(dc, b.left + 1, b.top + 1, b.width - 2, b.height - 2, GetSysColor(COLOR_WINDOW));
    const int insideLeft = b.left + 1;
    const int insideRight = b.left + b.width - 1;  // one past
    const int insideTop = b.top + 1;
    const int insideHeight = b.height - 2;

    // The level: the system's highlight up to the threshold, red above it.
    const int levelX = std::clamp(xOfPeak(peak()), insideLeft, insideRight);
    const int marker = markerX();
    if (levelX > insideLeft) {
        // Clamping the split between the trough's left and the level covers both cases: marker
        // left of the level gives highlight up to the marker and red from it to the level; marker
        // right of the level gives split = levelX, so the red width is 0 and fill() draws nothing.
        const int split = std::clamp(marker, insideLeft, levelX);
        fill(dc, insideLeft, insideTop, split - insideLeft, insideHeight, below);
        fill(dc, split, insideTop, levelX - split, insideHeight, kAboveThreshold);
    }
    // The peak hold: a thin line in the colour of where it stands.
    if (heldPeak() > peak()) {
        // The hold line is two pixels wide, from x - 1, and is red at or right of the marker.
        const int x = std::clamp(xOfPeak(heldPeak()), insideLeft, insideRight - 2);
        fill(dc, x - 1, insideTop, 2, insideHeight, x >= marker ? kAboveThreshold : below);
    }

    // Ticks and labels under the bar.
    SetBkMode(dc, TRANSPARENT);
    const int tickTop = b.top + b.height + 1 + dpiScaled(1);
    const HGDIOBJ oldFont = SelectObject(dc, scaleFont_ != nullptr ? scaleFont_ : GetStockObject(DEFAULT_GUI_FONT));
    for (const int db : LevelScale::kMinorTicks) {
        fill(dc, LevelScale::OffsetOfDbfs(db, b.left, b.width), tickTop, 1, dpiScaled(3), GetSysColor(COLOR_GRAYTEXT));
    }
    SetTextColor(dc, text);
    for (const int db : LevelScale::kLabelledTicks) {
        const int x = LevelScale::OffsetOfDbfs(db, b.left, b.width);
        fill(dc, x, tickTop, 1, dpiScaled(5), text);
        const std::wstring label = platform::win32::toWideForDisplay(LevelScale::TickLabel(db));
        const int w = textWidth(dc, label);
        // Each label is centred on its tick; kEdge leaves room for the halves of the first and
        // last.
        TextOutW(dc, x - w / 2, tickTop + dpiScaled(5), label.c_str(), static_cast<int>(label.size()));
    }

    // The threshold's marker: a line across the bar with a notch above it.
    fill(dc, marker - 1, b.top - 1, 2, b.height + 2, text);
    const HBRUSH notchBrush = CreateSolidBrush(text);
    const HGDIOBJ oldBrush = SelectObject(dc, notchBrush);
    const HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    // A triangle 8 scaled pixels wide at the client area's top, pointing down to the bar's top
    // edge.
    const POINT notch[3] = {{marker - dpiScaled(4), 0}, {marker + dpiScaled(4), 0}, {marker, b.top + 1}};
    Polygon(dc, notch, 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    // The brush is made per paint and deleted once deselected.
    DeleteObject(notchBrush);

    // The reading, right of the bar, red when it would start a recording.
    SelectObject(dc, font_ != nullptr ? font_ : GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(dc, LevelScale::StartsRecording(peak(), threshold_) ? kAboveThreshold : text);
    const std::wstring reading = platform::win32::toWideForDisplay(LevelScale::PeakText(peak()));
    // The reading is right-aligned from the bar's end plus an edge to the client's right, centred
    // in the strip's height.
    RECT readout{b.left + b.width + dpiScaled(kEdge), 0, width, b.top + b.height + 1};
    DrawTextW(dc, reading.c_str(), static_cast<int>(reading.size()), &readout,
              DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);

    BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    // The bitmap is deselected before it is deleted.
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EndPaint(window_, &ps);

    // A listener hears the reading as it is drawn, never more often.
    if (const std::string shown = LevelScale::PeakText(peak()); shown != told_) {
        told_ = shown;
        annotations_.value(window_, told_);
        AccessibleAnnotations::valueChanged(window_);
    }
}

}  // namespace sonivell::win32
