#include "ui/qt/FormAccessibility.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QSlider>

#include "form/LevelScale.h"
#include "ui/qt/LevelMeter.h"
#include "ui/qt/QtControls.h"

namespace sonivell::qt {

namespace {

// A slider whose adapter says what its value means.
class AccessibleSlider final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleSlider(QSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value && adapter()) return adapter()->valueText();
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return level(slider()->value()); }
    void setCurrentValue(const QVariant& value) override {
        if (SliderAdapter* a = adapter()) a->setLevel(value.toDouble());
    }
    QVariant maximumValue() const override { return level(slider()->maximum()); }
    QVariant minimumValue() const override { return level(slider()->minimum()); }
    QVariant minimumStepSize() const override {
        const SliderAdapter* a = adapter();
        return a ? a->levelStep() : static_cast<double>(slider()->singleStep());
    }

private:
    [[nodiscard]] QSlider* slider() const { return static_cast<QSlider*>(widget()); }
    [[nodiscard]] SliderAdapter* adapter() const { return SliderAdapter::of(widget()); }
    [[nodiscard]] double level(int value) const {
        const SliderAdapter* a = adapter();
        return a ? a->level(value) : static_cast<double>(value);
    }
};

// The meter: an indicator whose value is the latest peak in dBFS (its
// floor for silence), read as the meter writes it.
class AccessibleMeter final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleMeter(LevelMeter* meter) : QAccessibleWidget(meter, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value || t == QAccessible::Description) return meter()->peakText();
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override {
        const std::int32_t peak = meter()->peak();
        return peak > 0 ? LevelScale::Dbfs(peak) : LevelScale::FloorDbfs();
    }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 0.0; }
    QVariant minimumValue() const override { return LevelScale::FloorDbfs(); }
    QVariant minimumStepSize() const override { return 0.1; }

private:
    [[nodiscard]] LevelMeter* meter() const { return static_cast<LevelMeter*>(widget()); }
};

// The status line: a status bar named by its text, so a change is heard.
class AccessibleStatusLine final : public QAccessibleWidget {
public:
    explicit AccessibleStatusLine(QLabel* label) : QAccessibleWidget(label, QAccessible::StatusBar) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name || t == QAccessible::Value) return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* formAccessible(const QString&, QObject* object) {
    if (auto* meter = qobject_cast<LevelMeter*>(object)) return new AccessibleMeter(meter);
    // Every slider: Qt may ask for one before its adapter is made (a value
    // set while the form is built), and the answer is kept; the adapter is
    // looked up at each question.
    if (auto* slider = qobject_cast<QSlider*>(object)) return new AccessibleSlider(slider);
    if (auto* label = qobject_cast<QLabel*>(object); label && label->objectName() == QLatin1String("lblStatus")) {
        return new AccessibleStatusLine(label);
    }
    return nullptr;
}

}  // namespace

void InstallFormAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(formAccessible);
        return true;
    }();
    (void)installed;
}

}  // namespace sonivell::qt
