#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "form/LevelScale.h"
#include "ui/win32/Handles.h"

namespace sonivell::win32 {

class AccessibleAnnotations;

// The level meter (ProgressBar1), owner-drawn with GDI the way the Qt face
// draws its LevelMeter: a dBFS scale from the quietest threshold to 0 dBFS
// with ticks and labels, the latest peak with a short hold, the threshold's
// marker, the part above the threshold in the recorder's red, and the peak
// as text. The arithmetic is LevelScale's; this only draws it. Like the
// progress bar it replaces, its value is the level on the threshold's
// scale. A new peak repaints the bar's strip, at most ten times a second.
// For assistive technology it is an indicator whose value is the reading,
// told as it is painted: never more often.
class LevelMeterWindow final {
public:
    // A child of `parent` (place it with SetWindowPos); destroyed with it.
    LevelMeterWindow(WindowHandle parent, AccessibleAnnotations& annotations);
    ~LevelMeterWindow();
    LevelMeterWindow(const LevelMeterWindow&) = delete;
    LevelMeterWindow& operator=(const LevelMeterWindow&) = delete;

    [[nodiscard]] WindowHandle window() const { return window_; }

    [[nodiscard]] int value() const { return value_; }
    void setValue(int value);
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    [[nodiscard]] int minimum() const { return minimum_; }
    [[nodiscard]] int maximum() const { return maximum_; }

    void setPeak(std::int32_t peak, std::chrono::milliseconds now);
    void clearPeak();
    [[nodiscard]] std::int32_t peak() const { return reading_.peak(); }
    [[nodiscard]] std::int32_t heldPeak() const { return reading_.held(); }
    void setThresholdPeak(std::int32_t threshold);
    [[nodiscard]] std::int32_t thresholdPeak() const { return threshold_; }
    // The font of the reading (the scale's labels are a smaller one); not owned.
    void setFont(HFONT__* font, HFONT__* scaleFont);

    // The height its bar, ticks and labels need in its fonts.
    [[nodiscard]] int neededHeight() const;
    // The reading as assistive technology was last told it.
    [[nodiscard]] const std::string& toldReading() const { return told_; }

    // The bar's ends in the window's pixels, and where a peak lies on it.
    [[nodiscard]] int scaleLeft() const;
    [[nodiscard]] int scaleRight() const;
    [[nodiscard]] int xOfPeak(std::int32_t peak) const;
    [[nodiscard]] int markerX() const { return xOfPeak(threshold_); }

    // WM_PAINT.
    void paint();

private:
    struct Bar {
        int left, top, width, height;
    };
    [[nodiscard]] Bar bar() const;
    [[nodiscard]] int clientWidth() const;
    [[nodiscard]] int clientHeight() const;
    [[nodiscard]] int dpiScaled(int pixels) const;
    void invalidateStrip();

    WindowHandle window_ = nullptr;
    AccessibleAnnotations& annotations_;
    std::string told_;
    int value_ = 0;
    int minimum_ = 0;
    int maximum_ = 1024;
    LevelScale::PacedReading reading_;
    std::int32_t threshold_ = 0;
    HFONT__* font_ = nullptr;
    HFONT__* scaleFont_ = nullptr;
};

}  // namespace sonivell::win32
