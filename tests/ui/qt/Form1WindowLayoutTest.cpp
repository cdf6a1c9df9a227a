// The layout of the form: places, captions, fonts, ranges and tab order.
#include "Form1Fixture.h"

#include <QFontInfo>

#include "form/Form1Layout.h"

using namespace sonivell;
using namespace sonivell::testing;

namespace {

using Form1WindowLayoutTest = Form1Fixture;

// Each control is checked for its parent, its geometry, its caption, whether its caption fits, and
// bold type; the window's size, colours, fonts, slider and spin box ranges, format list and Tab
// order are checked after that.
TEST_F(Form1WindowLayoutTest, theLayoutFollowsTheDesignAndTheLevelBarIsInView) {
    Form1Window& f = load();
    struct Control {
        QWidget* widget;
        QWidget* container;
        QString caption;
        // Qt geometry is relative to the parent widget, so a control inside a frame gives its
        // offset within that frame, not within the window.
        QRect geometry;  // pixels: twips / 15
    };
    const std::vector<Control> controls = {
        {PushButton1(f), &f, "Start Monitoring", {8, 8, 520, 27}},
        {Frame2(f), &f, "Input", {8, 38, 520, 123}},
        {lblDev(f), Frame2(f), "Device:", {16, 23, 51, 16}},
        {cboDev(f), Frame2(f), "", {80, 20, 425, 23}},
        {lblLine(f), Frame2(f), "Line:", {16, 53, 41, 16}},
        {cboRecLine(f), Frame2(f), "", {80, 50, 425, 23}},
        {lblVol(f), Frame2(f), " Volume:", {13, 83, 54, 16}},
        {sldVol(f), Frame2(f), "", {72, 80, 393, 25}},
        {lblVolPer(f), Frame2(f), "0%", {471, 83, 42, 17}},
        // The threshold's and the folder's frames each grew a row: the
        // pre-roll beside the threshold, the format below the folder.
        {Frame1(f), &f, "Sound Level To Trigger Start Recording", {8, 164, 520, 84}},
        {Slider2(f), Frame1(f), "", {8, 20, 497, 25}},
        {lblPreRoll(f), Frame1(f), "Pre-roll:", {16, 55, 60, 16}},
        {spnPreRoll(f), Frame1(f), "", {80, 52, 81, 23}},
        {cmdNoise(f), Frame1(f), "Set from noise", {384, 52, 121, 23}},
        {Frame3(f), &f, "Save Results To This Folder", {8, 251, 520, 84}},
        {Text1(f), Frame3(f), QString::fromStdString((home / "Desktop").string() + "/"), {16, 20, 441, 23}},
        {PushButton9(f), Frame3(f), "...", {464, 20, 40, 23}},
        {lblFormat(f), Frame3(f), "Format:", {16, 55, 60, 16}},
        {cboFormat(f), Frame3(f), "", {80, 52, 81, 23}},
        {cmdOptions(f), Frame3(f), "Options\u2026", {384, 52, 121, 23}},
        {Frame6(f), &f, "Startup Options", {8, 339, 520, 49}},
        {Check3(f), Frame6(f), "Load this software on Windows startup", {16, 20, 262, 19}},
        {Check8(f), Frame6(f), "Start in system tray", {288, 20, 140, 19}},
        {named<QLabel>(f, "lblThreshold"), Frame1(f), "\u2212" "45.5 dBFS", {400, 0, 105, 17}},
        {ProgressBar1(f), &f, "", {8, 393, 520, 42}},
        {named<QLabel>(f, "lblStatus"), &f, "Stopped", {12, 439, 512, 20}},
    };
    // SCOPED_TRACE adds the object name to every failure in this pass, so a bad entry in the table
    // can be found.
    for (const auto& c : controls) {
        SCOPED_TRACE(c.widget->objectName().toStdString());
        EXPECT_EQ(c.widget->parentWidget(), c.container);
        EXPECT_EQ(c.widget->geometry(), c.geometry);
        // The container's rect() starts at 0,0, in the same coordinates as the child's geometry.
        // For example, lblVolPer ends at 471 + 42 = 513, which is inside Frame2's width of 520.
        EXPECT_TRUE(c.container->rect().contains(c.widget->geometry()));
        // The caption is read according to the widget's kind. A widget that is none of these kinds
        // keeps an empty caption, and that is what the combo boxes and sliders expect in the
        // table.
        QString caption;
        if (auto* b = qobject_cast<QAbstractButton*>(c.widget)) caption = b->text();
        if (auto* l = qobject_cast<QLabel*>(c.widget)) caption = l->text();
        if (auto* g = qobject_cast<QGroupBox*>(c.widget)) caption = g->title();
        if (auto* t = qobject_cast<QLineEdit*>(c.widget)) caption = t->text();
        EXPECT_EQ(caption, c.caption);
        // Nothing clipped: every caption fits its control.
        if (qobject_cast<QCheckBox*>(c.widget) || qobject_cast<QLabel*>(c.widget)) {
            // Labels and check boxes must fit their preferred width and one line of their font, so
            // no text is cut off.
            EXPECT_LE(c.widget->sizeHint().width(), c.widget->width());
            EXPECT_LE(c.widget->fontMetrics().height(), c.widget->height());
        }
        if (qobject_cast<QPushButton*>(c.widget)) {
            // Push buttons need the caption's advance plus 8 pixels of margin, and the font height
            // plus 4, to fit.
            EXPECT_LE(c.widget->fontMetrics().horizontalAdvance(caption) + 8, c.widget->width());
            EXPECT_LE(c.widget->fontMetrics().height() + 4, c.widget->height());
        }
        if (auto* g = qobject_cast<QGroupBox*>(c.widget)) {
            // The strict comparison leaves at least one pixel between the frame's title and its
            // edge.
            EXPECT_LT(g->fontMetrics().horizontalAdvance(g->title()), g->width());
        }
        // The bold check applies to every control in the table, frames and the status label
        // included.
        EXPECT_TRUE(c.widget->font().bold());
    }
    // The designed 536 x 337, grown to show the meter, the status line and the
    // two new rows (pre-roll, format).
    EXPECT_EQ(f.size(), QSize(536, 467));
    // A white window background; the 9-point size below is the window's own font, which child
    // widgets inherit unless they set their own.
    EXPECT_EQ(f.palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(f.font().pointSizeF(), 9.0);
    // Arial, or its metric twin where Arial is not installed.
    const QString family = QFontInfo(f.font()).family();
    EXPECT_TRUE(family == "Arial" || family == "Liberation Sans") << family.toStdString();
    // Only these two buttons set their own size, 11.25 points, which is a fractional value, so the
    // comparison uses doubles.
    EXPECT_DOUBLE_EQ(PushButton1(f)->font().pointSizeF(), 11.25);
    EXPECT_DOUBLE_EQ(PushButton9(f)->font().pointSizeF(), 11.25);
    EXPECT_EQ(cboDev(f)->isEditable(), false);
    EXPECT_EQ(cboRecLine(f)->isEditable(), false);
    EXPECT_EQ(Slider2(f)->minimum(), 0);
    EXPECT_EQ(Slider2(f)->maximum(), 65535);
    EXPECT_EQ(Slider2(f)->singleStep(), 1);
    EXPECT_EQ(Slider2(f)->pageStep(), 5);
    EXPECT_EQ(sldVol(f)->maximum(), 65535);
    // The volume slider uses the same 0 to 65535 range as the threshold slider, but with a page
    // step of 2000 instead of 5.
    EXPECT_EQ(sldVol(f)->pageStep(), 2000);
    EXPECT_EQ(sldVol(f)->tickPosition(), QSlider::NoTicks);
    EXPECT_EQ(spnPreRoll(f)->minimum(), 0.0);
    EXPECT_EQ(spnPreRoll(f)->maximum(), 30.0);
    EXPECT_FALSE(spnPreRoll(f)->toolTip().isEmpty());
    EXPECT_EQ(cboFormat(f)->isEditable(), false);
    EXPECT_EQ(cboFormat(f)->count(), 2);
    EXPECT_EQ(cboFormat(f)->itemText(0), "WAV");
    EXPECT_EQ(cboFormat(f)->itemText(1), "FLAC");

    // Tab walks the controls in the designed order.
    const std::vector<QWidget*> order = {cboDev(f), cboRecLine(f),  sldVol(f),    Slider2(f),
                                         spnPreRoll(f), cmdNoise(f), Text1(f),     PushButton9(f),
                                         cboFormat(f),  cmdOptions(f), Check3(f),  Check8(f),
                                         PushButton1(f)};
    // The walk starts at cboDev and takes 13 steps. Step i expects order[i % 13], so the
    // thirteenth step must come back to cboDev, which shows the chain is closed.
    QWidget* w = cboDev(f);
    for (std::size_t i = 1; i <= order.size(); ++i) {
        do {
            w = w->nextInFocusChain();
        } while (!(w->focusPolicy() & Qt::TabFocus) || w == &f || w->parentWidget() == spnPreRoll(f));
        EXPECT_EQ(w, order[i % order.size()]) << i;
    }
}

// The layout the other faces are built from is generated from the same form
// file: it says what Qt builds from it, control by control.
TEST_F(Form1WindowLayoutTest, theGeneratedLayoutIsTheFormFileAsQtBuildsIt) {
    Form1Window& f = load();
    // The first entry describes the form itself; its size and point size must match the window's.
    const auto& layout = form::Form1Layout::kControls;
    ASSERT_EQ(layout.front().name, "Form1");
    EXPECT_EQ(f.size(), QSize(layout.front().width, layout.front().height));
    EXPECT_EQ(f.font().pointSizeF(), layout.front().fontPoints);
    for (const form::LayoutControl& c : layout) {
        const QString name = QString::fromUtf8(c.name.data(), static_cast<qsizetype>(c.name.size()));
        SCOPED_TRACE(name.toStdString());
        // The entry without a parent, the form, was checked above and has no widget to look up by
        // parent.
        if (c.parent.empty()) continue;
        const auto* w = f.findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr);
        // Comparing class names checks the exact class, not only that the widget can be cast to
        // the expected type.
        EXPECT_EQ(w->metaObject()->className(), c.className);
        EXPECT_EQ(w->parentWidget()->objectName().toStdString(), c.parent);
        EXPECT_EQ(w->geometry(), QRect(c.x, c.y, c.width, c.height));
        if (c.toolTip) {
            EXPECT_EQ(w->toolTip().toStdString(), *c.toolTip);
        }
        // Fractional sizes too (the push buttons' 11.25 points).
        if (c.fontPoints) {
            EXPECT_DOUBLE_EQ(w->font().pointSizeF(), *c.fontPoints);
        }
        if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
            EXPECT_EQ(g->title().toStdString(), c.caption);
        }
        if (const auto* s = qobject_cast<const QSlider*>(w)) {
            // When the layout gives no minimum, a slider must start at 0. Maximum and page step
            // are dereferenced without a check, so every slider entry must give them.
            EXPECT_EQ(s->minimum(), c.minimum.value_or(0));
            EXPECT_EQ(s->maximum(), *c.maximum);
            EXPECT_EQ(s->pageStep(), *c.pageStep);
        }
        // For the spin box, the layout must give its decimals, maximum and step, all of which are
        // dereferenced.
        if (const auto* b = qobject_cast<const QDoubleSpinBox*>(w)) {
            EXPECT_EQ(b->decimals(), *c.decimals);
            EXPECT_EQ(b->maximum(), *c.maximumNumber);
            EXPECT_EQ(b->singleStep(), *c.singleStepNumber);
        }
        // The lists the program fills (devices, lines) start empty in the file.
        if (const auto* l = qobject_cast<const QComboBox*>(w); l && !c.items.empty()) {
            ASSERT_EQ(static_cast<std::size_t>(l->count()), c.items.size());
            for (int i = 0; i < l->count(); ++i) EXPECT_EQ(l->itemText(i).toStdString(), c.items[static_cast<std::size_t>(i)]);
        }
    }
    // Every named control of the window is in it (Qt's own inner widgets
    // have no name or a "qt_" one).
    for (const QWidget* w : f.findChildren<QWidget*>()) {
        // Only widgets the program named are checked; Qt's inner widgets are left out.
        if (w->objectName().isEmpty() || w->objectName().startsWith("qt_")) continue;
        // Each remaining name is looked up in the layout table; if the lookup throws, the test
        // fails for that name.
        EXPECT_NO_THROW((void)form::LayoutOf(layout, w->objectName().toStdString())) << w->objectName().toStdString();
    }
    // Its tab order is the one Tab walks.
    const auto& tabs = form::Form1Layout::kTabOrder;
    // The layout's order has 13 names, the same count as the hand-written order in the first test.
    ASSERT_EQ(tabs.size(), 13u);
    QWidget* w = cboDev(f);
    for (std::size_t i = 1; i <= tabs.size(); ++i) {
        do {
            // The skip rule is the same as in the first test, so both walks stop at the same
            // widgets; here each stop is compared by object name, including the wrap back to
            // cboDev.
            w = w->nextInFocusChain();
        } while (!(w->focusPolicy() & Qt::TabFocus) || w == &f || w->parentWidget() == spnPreRoll(f));
        EXPECT_EQ(w->objectName().toStdString(), tabs[i % tabs.size()]) << i;
    }
}

}  // namespace
