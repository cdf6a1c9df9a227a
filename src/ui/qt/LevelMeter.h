#pragma once

#include <QHash>
#include <QStaticText>
#include <QWidget>

class QPainter;

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "form/LevelScale.h"

namespace sonivell {

// The level meter (ProgressBar1). Like the progress bar it replaces it keeps
// the level on the threshold's scale (0 to 1024) that the window has always
// set, as its value; it draws the latest peak in dBFS instead: a scale from the quietest
// threshold to 0 dBFS with ticks and labels, a short peak hold, the
// threshold's marker, the part above the threshold in its own colour, and
// the peak as text. Colours come from the palette, so it follows the skin;
// only the part above the threshold has a fixed signal colour. What it
// shows (scale, ticks, hold, marker) is LevelScale's arithmetic; this draws it.
//
// Not a QProgressBar: that repaints itself whole, at once, for nearly every
// new value, which a meter moving with every buffer cannot afford; here a
// new value is only kept, and a new peak repaints the bar's strip.
class LevelMeter final : public QWidget {
    Q_OBJECT

public:
    // How long the highest recent peak stays marked.
    static constexpr std::chrono::milliseconds kPeakHold = LevelScale::PeakHold::kHold;

    explicit LevelMeter(QWidget* parent = nullptr);

    // The level on the threshold's scale, kept within minimum..maximum.
    [[nodiscard]] int value() const { return value_; }
    void setValue(int value);
    [[nodiscard]] int minimum() const { return minimum_; }
    [[nodiscard]] int maximum() const { return maximum_; }
    void setMinimum(int minimum) { setRange(minimum, std::max(minimum, maximum_)); }
    void setMaximum(int maximum) { setRange(std::min(minimum_, maximum), maximum); }
    void setRange(int minimum, int maximum);

    // The latest peak (0 to 32768) at `now`; repaints only when what is
    // drawn changes, at most once every LevelScale::PacedReading::kRepaintInterval.
    void setPeak(std::int32_t peak, std::chrono::milliseconds now);
    // Nothing heard (stopped, or no buffer for a while): no level, no hold.
    void clearPeak();
    [[nodiscard]] std::int32_t peak() const { return reading_.peak(); }
    [[nodiscard]] std::int32_t heldPeak() const { return reading_.held(); }
    // The trigger's threshold on the peak scale (0 marks the scale's start).
    void setThresholdPeak(std::int32_t threshold);
    [[nodiscard]] std::int32_t thresholdPeak() const { return threshold_; }

    // The scale's ends in widget pixels, and where a peak and the
    // threshold's marker lie on it.
    [[nodiscard]] int scaleLeft() const;
    [[nodiscard]] int scaleRight() const;
    [[nodiscard]] int xOfPeak(std::int32_t peak) const;
    [[nodiscard]] int xOfDbfs(double dbfs) const;
    [[nodiscard]] int markerX() const { return xOfPeak(threshold_); }
    // The reading shown beside the bar.
    [[nodiscard]] QString peakText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    [[nodiscard]] QRect barRect() const;
    [[nodiscard]] QRect levelStrip() const;
    void paintScale(QPainter& painter, const QColor& text) const;
    [[nodiscard]] int readoutWidth() const;
    [[nodiscard]] const QStaticText& reading(const QString& text);
    [[nodiscard]] QFont scaleFont() const;

    int value_ = 0;
    int minimum_ = 0;
    int maximum_ = 1024;
    LevelScale::PacedReading reading_;
    std::int32_t threshold_ = 0;
    mutable int readoutWidth_ = -1;  // measured with the current font; -1: not yet
    QHash<QString, QStaticText> readings_;  // laid out in the current font
    QString announced_;  // the reading assistive technology heard last
};

}  // namespace sonivell
