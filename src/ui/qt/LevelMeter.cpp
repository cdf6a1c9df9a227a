#include "ui/qt/LevelMeter.h"

#include <QAccessible>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>

#include <algorithm>
#include <cmath>


namespace sonivell {

namespace {

// Sound that would start a recording: the recorder's red.
const QColor kAboveThreshold(0xe0, 0x31, 0x31);

constexpr int kBarTop = 3;
constexpr int kBarHeight = 15;
constexpr int kEdge = 10;  // room for the first and last labels' halves
// Readings kept laid out: a steady sound moves within a few dB, a tenth of a
// dB a step.
constexpr qsizetype kReadingsKept = 256;

}  // namespace

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent) {}

void LevelMeter::setValue(int value) { value_ = std::clamp(value, minimum_, maximum_); }

void LevelMeter::setRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = std::max(minimum, maximum);
    value_ = std::clamp(value_, minimum_, maximum_);
}

void LevelMeter::setPeak(std::int32_t peak, std::chrono::milliseconds now) {
    if (reading_.take(peak, now)) update(levelStrip());
}

void LevelMeter::clearPeak() {
    if (reading_.clear()) update(levelStrip());
}

void LevelMeter::setThresholdPeak(std::int32_t threshold) {
    if (threshold == threshold_) return;
    threshold_ = threshold;
    update();
}

QFont LevelMeter::scaleFont() const {
    QFont small = font();
    small.setBold(false);
    small.setPointSizeF(std::max(6.5, font().pointSizeF() - 1.5));
    return small;
}

int LevelMeter::readoutWidth() const {
    // Every position on the scale depends on it, and shaping the text was
    // the largest part of a repaint: measured once per font.
    if (readoutWidth_ < 0) {
        readoutWidth_ = fontMetrics().horizontalAdvance(QString::fromStdString(LevelScale::PeakText(1))) + 10;
    }
    return readoutWidth_;
}

const QStaticText& LevelMeter::reading(const QString& text) {
    // drawText laid the reading out and shaped it at every repaint: a fifth
    // of the GUI thread's time while recording with the window on screen.
    if (const auto found = readings_.constFind(text); found != readings_.cend()) return *found;
    if (readings_.size() >= kReadingsKept) readings_.clear();
    QStaticText laidOut(text);
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.prepare(QTransform(), font());
    return *readings_.insert(text, laidOut);
}

void LevelMeter::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        readoutWidth_ = -1;
        readings_.clear();
    }
    QWidget::changeEvent(event);
}

QRect LevelMeter::levelStrip() const {
    // The bar with the marker's notch and the reading; the scale below it
    // changes only with the size, the font or the palette.
    return {0, 0, width(), kBarTop + kBarHeight + 1};
}

QRect LevelMeter::barRect() const {
    return {kEdge, kBarTop, std::max(10, width() - readoutWidth() - 2 * kEdge), kBarHeight};
}

int LevelMeter::scaleLeft() const { return barRect().left(); }
int LevelMeter::scaleRight() const { return barRect().left() + barRect().width(); }

int LevelMeter::xOfDbfs(double dbfs) const {
    const QRect bar = barRect();
    return LevelScale::OffsetOfDbfs(dbfs, bar.left(), bar.width());
}

int LevelMeter::xOfPeak(std::int32_t peak) const { return xOfDbfs(LevelScale::Dbfs(peak)); }

QString LevelMeter::peakText() const { return QString::fromStdString(LevelScale::PeakText(peak())); }

QSize LevelMeter::sizeHint() const { return {520, minimumSizeHint().height()}; }

QSize LevelMeter::minimumSizeHint() const {
    return {260, kBarTop + kBarHeight + 6 + QFontMetrics(scaleFont()).height() + 2};
}

void LevelMeter::paintScale(QPainter& painter, const QColor& text) const {
    painter.save();
    painter.setFont(scaleFont());
    const QFontMetrics small(scaleFont());
    const int tickTop = levelStrip().bottom() + 1;
    QColor minorColour = text;
    minorColour.setAlphaF(0.45);
    painter.setPen(minorColour);
    for (const int db : LevelScale::kMinorTicks) {
        const int x = xOfDbfs(db);
        painter.drawLine(x, tickTop, x, tickTop + 2);
    }
    painter.setPen(text);
    for (const int db : LevelScale::kLabelledTicks) {
        const int x = xOfDbfs(db);
        painter.drawLine(x, tickTop, x, tickTop + 4);
        const QString label = QString::fromStdString(LevelScale::TickLabel(db));
        const int w = small.horizontalAdvance(label);
        painter.drawText(QRect(x - w / 2 - 1, tickTop + 5, w + 2, small.height()), Qt::AlignCenter, label);
    }

    painter.restore();
}

void LevelMeter::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QPalette& pal = palette();
    const QRect bar = barRect();

    // The trough.
    painter.setPen(pal.color(QPalette::Mid));
    painter.setBrush(pal.color(QPalette::Base));
    painter.drawRect(bar.adjusted(0, 0, -1, -1));
    const QRect inside = bar.adjusted(1, 1, -1, -1);

    // The level: the colour of the skin up to the threshold, red above it.
    const int levelX = std::clamp(xOfPeak(peak()), inside.left(), inside.right() + 1);
    const int marker = markerX();
    const QColor below = isEnabled() ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid);
    if (levelX > inside.left()) {
        const int split = std::clamp(marker, inside.left(), levelX);
        painter.fillRect(QRect(inside.left(), inside.top(), split - inside.left(), inside.height()), below);
        if (levelX > split) {
            painter.fillRect(QRect(split, inside.top(), levelX - split, inside.height()), kAboveThreshold);
        }
    }
    // The peak hold: a thin line in the colour of where it stands.
    if (heldPeak() > peak()) {
        const int x = std::clamp(xOfPeak(heldPeak()), inside.left(), inside.right() - 1);
        painter.fillRect(QRect(x - 1, inside.top(), 2, inside.height()), x >= marker ? kAboveThreshold : below);
    }

    // Ticks and labels under the bar, when asked for (a new level repaints
    // only the strip above them).
    const QColor text = pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    if (event->rect().bottom() >= levelStrip().height()) paintScale(painter, text);

    // The threshold's marker: a line across the bar with a notch above it.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(text);
    painter.drawRect(QRectF(marker - 1, bar.top() - 1, 2, bar.height() + 2));
    QPainterPath notch;
    notch.moveTo(marker - 4, 0);
    notch.lineTo(marker + 4, 0);
    notch.lineTo(marker, bar.top() + 1);
    notch.closeSubpath();
    painter.drawPath(notch);
    painter.setRenderHint(QPainter::Antialiasing, false);

    // The reading, right of the bar, red when it would start a recording.
    painter.setFont(font());
    painter.setPen(LevelScale::StartsRecording(peak(), threshold_) ? kAboveThreshold : text);
    const QRect readout(bar.right() + kEdge, 0, width() - bar.right() - kEdge, levelStrip().height());
    const QString reading = peakText();
    const QStaticText& shown = this->reading(reading);
    const QSizeF size = shown.size();
    painter.drawStaticText(QPointF(readout.left() + readout.width() - size.width(),
                                   readout.top() + (readout.height() - size.height()) / 2),
                           shown);

    // A listener hears the reading as it is drawn, never more often.
    if (reading != announced_ && QAccessible::isActive()) {
        announced_ = reading;
        QAccessibleValueChangeEvent changed(this, peak() > 0 ? LevelScale::Dbfs(peak()) : LevelScale::FloorDbfs());
        QAccessible::updateAccessibility(&changed);
    }
}

}  // namespace sonivell
