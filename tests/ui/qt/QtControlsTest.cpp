// The simulated controls stand in for the Qt face only if they behave as
// its adapters over real widgets do: the same actions on both, built from
// the same layout, give the same values and the same events in the same order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <functional>
#include <string>
#include <vector>

#include "form/Form1Layout.h"
#include "form/sim/SimControls.h"
#include "form/sim/SimWindow.h"
#include "support/QtGuiTestApp.h"
#include "platform/sim/SimAutostart.h"
#include "platform/sim/SimInstanceLock.h"
#include "platform/sim/SimMixer.h"
#include "platform/sim/SimSkinFramework.h"
#include "platform/sim/SimTrayIcon.h"
#include "support/SimPlatformRig.h"
#include "ui/qt/Form1Window.h"
#include "ui/qt/QtControls.h"

using namespace sonivell;
using form::Form1Layout::kControls;
using form::LayoutOf;

namespace {

// Every test in this suite needs one GUI application, and it is created once for the whole suite.
struct QtControlsTest : ::testing::Test {
    static void SetUpTestSuite() { test::ensureGuiApplication(); }
};

// What a control's events said, in order.
using Events = std::vector<std::string>;

// The handler is set through a pointer to member, so the same helper works for any control's
// events. The lambda holds the Events by reference, and name must be a literal or outlive the
// control. Any earlier handler for that event is replaced.
template <class Control>
void record(Control& control, Events& events, std::function<void()> Control::*event, const char* name) {
    control.*event = [&events, name] { events.emplace_back(name); };
}

// The user presses a key on a widget, as on the desktop.
void press(QWidget& widget, Qt::Key key) {
    // Only a key press is sent, with no release. sendEvent handles it at once, so the widget has
    // reacted before the step goes on.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Shown values, drags, arrow keys and the form's own key steps must leave both sliders at the same
// value and raise Scroll and Change in the same order.
TEST_F(QtControlsTest, theSlidersAreTheSame) {
    const form::LayoutControl& layout = LayoutOf(kControls, "Slider2");
    QSlider widget(Qt::Horizontal);
    // The widget is set up by hand from the same layout entry the sim reads. The minimum defaults
    // to 0, while maximum, singleStep and value must be present.
    widget.setRange(layout.minimum.value_or(0), *layout.maximum);
    widget.setSingleStep(*layout.singleStep);
    widget.setValue(*layout.value);
    qt::SliderAdapter qt(widget);
    form::sim::SimSlider sim(layout);
    Events qtEvents, simEvents;
    // The template argument is given explicitly, so the pointer to member is taken on
    // form::SliderControl, the type both qt and sim are used through.
    record<form::SliderControl>(qt, qtEvents, &form::SliderControl::Scroll, "Scroll");
    record<form::SliderControl>(qt, qtEvents, &form::SliderControl::Change, "Change");
    record<form::SliderControl>(sim, simEvents, &form::SliderControl::Scroll, "Scroll");
    record<form::SliderControl>(sim, simEvents, &form::SliderControl::Change, "Change");
    struct Step {
        const char* what;
        std::function<void()> onQt;
        std::function<void()> onSim;
    };
    // The steps test repeats ("shown again", "dragged nowhere") and values beyond either end
    // (70000, -5), so both sides must agree on clamping and on what a repeated value raises.
    const std::vector<Step> steps = {
        {"shown", [&] { qt.ShowValue(500); }, [&] { sim.ShowValue(500); }},
        {"shown again", [&] { qt.ShowValue(500); }, [&] { sim.ShowValue(500); }},
        {"shown beyond the top", [&] { qt.ShowValue(70000); }, [&] { sim.ShowValue(70000); }},
        {"dragged", [&] { widget.setValue(100); }, [&] { sim.MoveTo(100); }},
        {"dragged nowhere", [&] { widget.setValue(100); }, [&] { sim.MoveTo(100); }},
        {"dragged below the bottom", [&] { widget.setValue(-5); }, [&] { sim.MoveTo(-5); }},
        {"an arrow key", [&] { widget.triggerAction(QAbstractSlider::SliderSingleStepAdd); }, [&] { sim.StepBy(1); }},
        {"an arrow key down", [&] { widget.triggerAction(QAbstractSlider::SliderSingleStepSub); },
         [&] { sim.StepBy(-1); }},
        // With the form's steps, the keys go through them on both.
        {"the form's step up",
         [&] {
             // With KeyStep set, a real Right key goes through the form's step on the Qt side; the
             // sim gets the same form key, StepUp, directly.
             qt.KeyStep = [](form::SliderKey) { return 700; };
             press(widget, Qt::Key_Right);
         },
         [&] {
             sim.KeyStep = [](form::SliderKey) { return 700; };
             sim.PressKey(form::SliderKey::StepUp);
         }},
        {"the form's page down",
         [&] {
             // This KeyStep gives 300 only for PageDown and -1 for any other key, so both sides
             // are called with the page key.
             qt.KeyStep = [](form::SliderKey key) { return key == form::SliderKey::PageDown ? 300 : -1; };
             press(widget, Qt::Key_PageDown);
         },
         [&] {
             sim.KeyStep = [](form::SliderKey key) { return key == form::SliderKey::PageDown ? 300 : -1; };
             sim.PressKey(form::SliderKey::PageDown);
         }},
    };
    // Before any step, both sliders start from the layout's value and maximum.
    EXPECT_EQ(qt.Value(), sim.Value());
    EXPECT_EQ(qt.Max(), sim.Max());
    // The event lists are cleared first, so each comparison covers only this step. Both actions
    // run before either side is checked.
    for (const Step& s : steps) {
        qtEvents.clear();
        simEvents.clear();
        s.onQt();
        s.onSim();
        EXPECT_EQ(qt.Value(), sim.Value()) << s.what;
        EXPECT_EQ(qtEvents, simEvents) << s.what;
    }
}

// Shown values, typing (also beyond the range), stepping and rounding must leave both number boxes
// at the same value with the same Change events.
TEST_F(QtControlsTest, theNumberBoxesAreTheSame) {
    const form::LayoutControl& layout = LayoutOf(kControls, "spnPreRoll");
    QDoubleSpinBox widget;
    // Decimals, range and step all come from the layout, and each is dereferenced, so the
    // spnPreRoll entry must carry all four.
    widget.setDecimals(*layout.decimals);
    widget.setRange(*layout.minimumNumber, *layout.maximumNumber);
    widget.setSingleStep(*layout.singleStepNumber);
    qt::NumberAdapter qt(widget);
    form::sim::SimNumber sim(layout);
    Events qtEvents, simEvents;
    record<form::NumberControl>(qt, qtEvents, &form::NumberControl::Change, "Change");
    record<form::NumberControl>(sim, simEvents, &form::NumberControl::Change, "Change");
    struct Step {
        const char* what;
        std::function<void()> onQt;
        std::function<void()> onSim;
    };
    // Shown values are rounded to the layout's decimals on both sides. 0.25 tests how a value
    // exactly halfway is rounded, and 45 and -1 test clamping at the top and at the bottom.
    const std::vector<Step> steps = {
        {"shown, rounded", [&] { qt.ShowValue(2.26); }, [&] { sim.ShowValue(2.26); }},
        {"typed", [&] { widget.setValue(1.5); }, [&] { sim.Type(1.5); }},
        {"typed again", [&] { widget.setValue(1.5); }, [&] { sim.Type(1.5); }},
        {"typed too much", [&] { widget.setValue(45); }, [&] { sim.Type(45); }},
        {"stepped down", [&] { widget.stepBy(-3); }, [&] { sim.StepBy(-3); }},
        {"typed below nothing", [&] { widget.setValue(-1); }, [&] { sim.Type(-1); }},
        {"shown, rounded half up", [&] { qt.ShowValue(0.25); }, [&] { sim.ShowValue(0.25); }},
    };
    for (const Step& s : steps) {
        qtEvents.clear();
        simEvents.clear();
        s.onQt();
        s.onSim();
        // EXPECT_DOUBLE_EQ allows the tiny floating-point differences that can arise between
        // QDoubleSpinBox and the sim.
        EXPECT_DOUBLE_EQ(qt.Value(), sim.Value()) << s.what;
        EXPECT_EQ(qtEvents, simEvents) << s.what;
    }
}

// Showing, choosing by key and by assistive technology, clearing and filling must leave both lists
// with the same index, count and text, and raise Click the same way.
TEST_F(QtControlsTest, theListsAreTheSame) {
    const form::LayoutControl& layout = LayoutOf(kControls, "cboFormat");
    QComboBox widget;
    // The string_view is not null-terminated, so its size is passed to fromUtf8 along with its
    // data.
    for (const std::string_view item : layout.items) widget.addItem(QString::fromUtf8(item.data(), item.size()));
    qt::ListAdapter qt(widget);
    form::sim::SimList sim(layout);
    Events qtEvents, simEvents;
    record<form::ListControl>(qt, qtEvents, &form::ListControl::Click, "Click");
    record<form::ListControl>(sim, simEvents, &form::ListControl::Click, "Click");
    struct Step {
        const char* what;
        std::function<void()> onQt;
        std::function<void()> onSim;
    };
    // On Qt a Down key moves the current item, and the sim gets the index that key should reach. A
    // shown index of 7 checks what both do with an index outside the list.
    const std::vector<Step> steps = {
        {"as built", [] {}, [] {}},
        {"shown", [&] { qt.ShowListIndex(1); }, [&] { sim.ShowListIndex(1); }},
        {"shown out of range", [&] { qt.ShowListIndex(7); }, [&] { sim.ShowListIndex(7); }},
        {"chosen with a key", [&] { press(widget, Qt::Key_Down); }, [&] { sim.Choose(0); }},
        {"chosen with a key again", [&] { press(widget, Qt::Key_Down); }, [&] { sim.Choose(1); }},
        {"cleared", [&] { qt.Clear(); }, [&] { sim.Clear(); }},
        {"filled", [&] { qt.AddItem("a"), qt.AddItem("b"); }, [&] { sim.AddItem("a"), sim.AddItem("b"); }},
        // Assistive technology sets the current item: no activation comes.
        {"chosen by assistive technology", [&] { widget.setCurrentIndex(1); }, [&] { sim.Choose(1); }},
        {"the same chosen again",
         [&] {
             // Events still queued are processed first. Then activated(1) is emitted directly, as
             // if the user picked the item that is already current.
             QCoreApplication::processEvents();
             Q_EMIT widget.activated(1);
         },
         [&] { sim.Choose(1); }},
        {"shown none", [&] { qt.ShowListIndex(-1); }, [&] { sim.ShowListIndex(-1); }},
    };
    for (const Step& s : steps) {
        qtEvents.clear();
        simEvents.clear();
        s.onQt();
        s.onSim();
        EXPECT_EQ(qt.ListIndex(), sim.ListIndex()) << s.what;
        EXPECT_EQ(qt.ListCount(), sim.ListCount()) << s.what;
        // form::ListText reads the current item's text through the same interface on both sides,
        // so the shown text is compared as well.
        EXPECT_EQ(form::ListText(qt), form::ListText(sim)) << s.what;
        EXPECT_EQ(qtEvents, simEvents) << s.what;
    }
}

// Setting and typing text, showing, clicking and toggling boxes, and button captions and presses
// must give the same values and the same events on Qt and in the sim.
TEST_F(QtControlsTest, theTextBoxesCheckBoxesAndButtonsAreTheSame) {
    QLineEdit edit;
    qt::TextAdapter qtText(edit);
    // The sim controls take their settings from the Form1 layout entries, while the Qt widgets are
    // plain ones with only the adapters on top.
    form::sim::SimText simText(LayoutOf(kControls, "Text1"));
    QCheckBox box;
    qt::CheckAdapter qtCheck(box);
    form::sim::SimCheck simCheck(LayoutOf(kControls, "Check3"));
    QPushButton button(QStringLiteral("Start Monitoring"));
    qt::ButtonAdapter qtButton(button);
    form::sim::SimButton simButton(LayoutOf(kControls, "PushButton1"));
    Events qtEvents, simEvents;
    record<form::TextControl>(qtText, qtEvents, &form::TextControl::Change, "Text1.Change");
    record<form::TextControl>(simText, simEvents, &form::TextControl::Change, "Text1.Change");
    record<form::CheckControl>(qtCheck, qtEvents, &form::CheckControl::Click, "Check3.Click");
    record<form::CheckControl>(simCheck, simEvents, &form::CheckControl::Click, "Check3.Click");
    record<form::ButtonControl>(qtButton, qtEvents, &form::ButtonControl::Click, "PushButton1.Click");
    record<form::ButtonControl>(simButton, simEvents, &form::ButtonControl::Click, "PushButton1.Click");
    struct Step {
        const char* what;
        std::function<void()> onQt;
        std::function<void()> onSim;
    };
    // Each action runs twice in a row (same text, and a click after showing ticked), so both sides
    // must agree on what a repeat raises.
    const std::vector<Step> steps = {
        {"text set", [&] { qtText.SetText("/out/"); }, [&] { simText.SetText("/out/"); }},
        {"the same text", [&] { qtText.SetText("/out/"); }, [&] { simText.SetText("/out/"); }},
        {"text typed", [&] { edit.setText("/out/x"); }, [&] { simText.Type("/out/x"); }},
        {"box shown ticked", [&] { qtCheck.ShowValue(true); }, [&] { simCheck.ShowValue(true); }},
        {"box clicked", [&] { box.click(); }, [&] { simCheck.ClickBox(); }},
        {"box toggled by assistive technology", [&] { box.toggle(); }, [&] { simCheck.ClickBox(); }},
        {"hidden box clicked", [&] { qtCheck.SetVisible(false), box.click(); },
         [&] { simCheck.SetVisible(false), simCheck.ClickBox(); }},
        {"caption", [&] { qtButton.SetCaption("Stop Monitoring"); }, [&] { simButton.SetCaption("Stop Monitoring"); }},
        {"button pressed", [&] { button.click(); }, [&] { simButton.Press(); }},
    };
    // The Qt button gets its caption by hand when it is built. This check makes sure it matches
    // the caption the sim takes from the layout.
    EXPECT_EQ(qtButton.Caption(), simButton.Caption());
    for (const Step& s : steps) {
        qtEvents.clear();
        simEvents.clear();
        s.onQt();
        s.onSim();
        EXPECT_EQ(qtText.Text(), simText.Text()) << s.what;
        EXPECT_EQ(qtCheck.Value(), simCheck.Value()) << s.what;
        EXPECT_EQ(qtButton.Caption(), simButton.Caption()) << s.what;
        EXPECT_EQ(qtEvents, simEvents) << s.what;
    }
}

// The window: the form's tray and on-screen logic hangs on which events
// come, and in which order, when the window is shown, hidden, minimised and
// closed.
TEST_F(QtControlsTest, theWindowsAreTheSame) {
    // A real Form1Window is built on the simulated platform, so the Qt window's own state changes
    // can be compared with SimWindow's.
    sonivell::testing::SimPlatformRig rig;
    platform::sim::SimTrayIcon tray{rig.loop};
    platform::sim::SimMixer mixer;
    platform::sim::SimInstanceLock lock;
    platform::sim::SimAutostart autostart;
    platform::sim::SimSkinFramework skin;
    Form1Window window(Form1Services{rig.loop, rig.loop, rig.loop, rig.boxes, rig.log, rig.fileSystem, rig.settings,
                                     rig.appTitle,
                                     CaptureServices{rig.waveIn, rig.windows, rig.loop, rig.boxes, rig.log, &mixer},
                                     rig.files, rig.streams, rig.formatChooser, rig.folderDialog, rig.specialFolders,
                                     lock, tray, autostart, skin, {}, nullptr},
                       {});
    // The Qt window is driven through the form's WindowControl interface, the same way the form
    // drives it.
    form::WindowControl& qt = window;
    form::sim::SimWindow sim(LayoutOf(kControls, "Form1"), kControls);
    // The form no longer hears this window: the test does.
    Events qtEvents, simEvents;
    // The same three recorders go on both windows. Each one copies its Events pointer, and the
    // lists outlive the loop.
    for (auto [control, events] : {std::pair<form::WindowControl*, Events*>{&qt, &qtEvents}, {&sim, &simEvents}}) {
        control->StateChanged = [events] { events->emplace_back("StateChanged"); };
        control->VisibilityChanged = [events] { events->emplace_back("VisibilityChanged"); };
        control->Closing = [events] { events->emplace_back("Closing"); };
    }
    struct Step {
        const char* what;
        std::function<void()> onQt;
        std::function<void()> onSim;
    };
    // The steps include a minimise marked before the window is ever shown, repeated marks and
    // shows, and a minimise done by the user through the window state. So the order of
    // StateChanged, VisibilityChanged and Closing must match on both.
    const std::vector<Step> steps = {
        {"as built", [] {}, [] {}},
        {"marked minimised before it is shown", [&] { qt.MarkMinimized(true); }, [&] { sim.MarkMinimized(true); }},
        {"marked again", [&] { qt.MarkMinimized(true); }, [&] { sim.MarkMinimized(true); }},
        {"shown minimised", [&] { qt.ShowMinimized(); }, [&] { sim.ShowMinimized(); }},
        {"brought to front", [&] { qt.BringToFront(); }, [&] { sim.BringToFront(); }},
        {"minimised by the user", [&] { window.setWindowState(window.windowState() | Qt::WindowMinimized); },
         [&] { sim.Minimize(); }},
        {"hidden", [&] { qt.Hide(); }, [&] { sim.Hide(); }},
        {"marked normal while hidden", [&] { qt.MarkMinimized(false); }, [&] { sim.MarkMinimized(false); }},
        {"shown", [&] { qt.Show(); }, [&] { sim.Show(); }},
        {"shown again", [&] { qt.Show(); }, [&] { sim.Show(); }},
        {"minimised and restored", [&] { window.setWindowState(Qt::WindowMinimized), window.showNormal(); },
         [&] { sim.Minimize(), sim.Restore(); }},
        {"closed", [&] { qt.Close(); }, [&] { sim.Close(); }},
    };
    for (const Step& s : steps) {
        qtEvents.clear();
        simEvents.clear();
        s.onQt();
        s.onSim();
        // IsVisible and IsHidden are compared separately, so a minimised window and a hidden one
        // must be told apart the same way on both sides.
        EXPECT_EQ(qt.IsVisible(), sim.IsVisible()) << s.what;
        EXPECT_EQ(qt.IsHidden(), sim.IsHidden()) << s.what;
        EXPECT_EQ(qt.IsMinimized(), sim.IsMinimized()) << s.what;
        EXPECT_EQ(qtEvents, simEvents) << s.what;
    }
}

}  // namespace
