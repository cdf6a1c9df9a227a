// The window from the keyboard and as assistive technology sees it, through
// Qt's accessibility interfaces (the AT-SPI bridge reads these).
#include "Form1Fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>

#include "monitor/MonitoringController.h"
#include "platform/sim/SimWaveIn.h"

using namespace sonivell;
using namespace sonivell::testing;
using namespace std::chrono_literals;

namespace {

using Form1WindowAccessTest = Form1Fixture;

void press(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&widget, &event);
}

QString nameOf(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); }

TEST_F(Form1WindowAccessTest, eachControlIsNamedByItsCaptionAndItsAccessKeyLeadsThere) {
    Form1Window& f = load();
    struct Case {
        QWidget* control;
        const char* name;
        QLabel* label;  // with its access key; null for a frame's control or one of its own name
        Qt::Key key;
    };
    const Case cases[] = {
        {cboDev(f), "Device", lblDev(f), Qt::Key_D},
        {cboRecLine(f), "Line", lblLine(f), Qt::Key_L},
        {sldVol(f), "Volume", lblVol(f), Qt::Key_V},
        {spnPreRoll(f), "Pre-roll", lblPreRoll(f), Qt::Key_P},
        {cboFormat(f), "Format", lblFormat(f), Qt::Key_F},
        {Slider2(f), "Sound Level To Trigger Start Recording", nullptr, Qt::Key_T},
        {Text1(f), "Save Results To This Folder", nullptr, Qt::Key_R},
        {PushButton9(f), "Browse for folder", nullptr, Qt::Key_unknown},
        {ProgressBar1(f), "Input level", nullptr, Qt::Key_unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.control->accessibleName().toStdString(), c.name);
        if (c.label != nullptr) {
            EXPECT_EQ(c.label->buddy(), c.control);
            EXPECT_EQ(QKeySequence::mnemonic(c.label->text()), QKeySequence(Qt::ALT | c.key));
        }
    }
    EXPECT_EQ(QKeySequence::mnemonic(Frame1(f)->title()), QKeySequence(Qt::ALT | Qt::Key_T));
    EXPECT_EQ(QKeySequence::mnemonic(Frame3(f)->title()), QKeySequence(Qt::ALT | Qt::Key_R));
    EXPECT_EQ(nameOf(PushButton9(f)).toStdString(), "Browse for folder");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(ProgressBar1(f))->role(), QAccessible::ProgressBar);
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(named<QLabel>(f, "lblStatus"));
    EXPECT_EQ(status->role(), QAccessible::StatusBar);
    EXPECT_EQ(status->text(QAccessible::Name), named<QLabel>(f, "lblStatus")->text());
}

// The threshold as assistive technology reads and sets it: its level in
// dBFS, through the same handler and stored value as a drag.
TEST_F(Form1WindowAccessTest, theThresholdIsReadAndSetAsItsLevel) {
    Form1Window& f = load();
    rig.run(1s);
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(Slider2(f));
    QAccessibleValueInterface* value = slider->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_NEAR(value->currentValue().toDouble(), -45.5, 0.05);
    EXPECT_EQ(slider->text(QAccessible::Value).toStdString(), "\u221245.5 dBFS");
    EXPECT_NEAR(value->maximumValue().toDouble(), -30.0, 0.05);  // a peak of 1040
    EXPECT_NEAR(value->minimumStepSize().toDouble(), 0.5, 0.1);
    value->setCurrentValue(-40.0);
    EXPECT_EQ(rig.settings.get("Sound Level"), "20664");
    EXPECT_EQ(Slider2(f)->accessibleDescription().toStdString(), "\u221240.0 dBFS");

    QAccessibleInterface* volume = QAccessible::queryAccessibleInterface(sldVol(f));
    volume->valueInterface()->setCurrentValue(35.0);
    EXPECT_EQ(lblVolPer(f)->text(), "35%");
    EXPECT_DOUBLE_EQ(volume->valueInterface()->currentValue().toDouble(), 35.0);
}

TEST_F(Form1WindowAccessTest, theKeysStepTheSlidersPressTheFocusedButtonAndCtrlQCloses) {
    rig.settings.set("Text1", recordingsFolder());
    Form1Window& f = load();
    rig.run(1s);
    press(*Slider2(f), Qt::Key_Right);
    EXPECT_EQ(named<QLabel>(f, "lblThreshold")->text().toStdString(), "\u221245.0 dBFS");
    rig.run(1s);
    press(*Slider2(f), Qt::Key_PageDown);
    EXPECT_EQ(named<QLabel>(f, "lblThreshold")->text().toStdString(), "\u221248.0 dBFS");
    rig.run(1s);
    EXPECT_EQ(rig.settings.get("Sound Level"), std::to_string(Slider2(f)->value()));

    // Enter presses the focused button, as the space bar does.
    press(*PushButton1(f), Qt::Key_Return);
    EXPECT_TRUE(isMonitoring(f.form().controller().state()));
    press(*PushButton1(f), Qt::Key_Enter);
    EXPECT_FALSE(isMonitoring(f.form().controller().state()));

    // Ctrl+Q: the orderly close.
    QShortcut* quit = nullptr;
    for (QShortcut* s : f.findChildren<QShortcut*>()) {
        if (s->key() == QKeySequence(Qt::CTRL | Qt::Key_Q)) quit = s;
    }
    ASSERT_NE(quit, nullptr);
    Q_EMIT quit->activated();
    EXPECT_TRUE(f.form().unloaded());
    EXPECT_EQ(programEnds, 1);
}

// A tick or a choice made through assistive technology (no click, no key)
// runs the same handler as a click.
TEST_F(Form1WindowAccessTest, checkBoxesAndListsChangedWithoutAClickRunTheirHandlers) {
    Form1Window& f = load();
    Check3(f)->toggle();
    EXPECT_EQ(rig.settings.get("Windows Startup"), "On");
    EXPECT_TRUE(Check8(f)->isVisibleTo(&f));
    Check8(f)->toggle();
    EXPECT_EQ(rig.settings.get("Minimized"), "On");
    cboFormat(f)->setCurrentIndex(1);
    EXPECT_EQ(rig.settings.get("Format"), "FLAC");
    Check3(f)->toggle();
    EXPECT_EQ(rig.settings.get("Windows Startup"), "Off");
}

// Why monitoring could not start is a long line: it wraps, whole, and the
// window grows under it; the box keeps its words.
TEST_F(Form1WindowAccessTest, aFailedStartSaysWhyInAStatusLineShownWhole) {
    rig.settings.set("Text1", recordingsFolder());
    Form1Window& f = load();
    f.show();
    const QSize before = f.size();
    rig.waveIn.setOpenFailure("no sound server answered: is PulseAudio or PipeWire running?");
    rig.waveIn.failCall(platform::sim::SimWaveIn::Call::Open, 1, platform::MMSYSERR_NODRIVER);
    PushButton1(f)->click();
    EXPECT_EQ(rig.messages(), std::vector<std::string>{"Could not start monitoring!"});
    QLabel* line = named<QLabel>(f, "lblStatus");
    EXPECT_EQ(line->text().toStdString(),
              "Could not start monitoring the default input: no sound server answered: is PulseAudio or PipeWire "
              "running?");
    EXPECT_LE(line->heightForWidth(line->width()), line->height());
    EXPECT_GT(line->height(), 20);
    EXPECT_EQ(f.size(), QSize(before.width(), before.height() + line->height() - 20));
    EXPECT_TRUE(f.rect().contains(line->geometry()));
}

}  // namespace
