// The Options dialog's Qt face: opened from its button beside the folder,
// its widgets as frmOptions.ui places them, OK and Cancel.
#include "Form1Fixture.h"

#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QTimer>

#include <functional>

#include "form/OptionsLayout.h"
#include "monitor/MonitoringController.h"
#include "ui/qt/OptionsDialog.h"

using namespace sonivell;
using namespace sonivell::testing;

namespace {

using OptionsDialogTest = Form1Fixture;

// What the user does in the next modal dialog, once it is up.
void whenTheDialogIsUp(std::function<void(QDialog&)> user) {
    // singleShot(0) queues the callback. The cmdOptions click that opens the dialog blocks inside
    // the dialog's own event loop, and the callback runs there, so activeModalWidget finds the
    // open dialog.
    QTimer::singleShot(0, [user = std::move(user)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // ASSERT_NE only leaves this lambda, not the test. The seen flag in each test is what
        // reports a dialog that never opened.
        ASSERT_NE(dialog, nullptr);
        user(*dialog);
    });
}

// findChild returns null when no spin box has this name, and the callers dereference the result
// directly, so a renamed widget crashes the test rather than failing one check.
QDoubleSpinBox* box(QDialog& d, const char* name) { return d.findChild<QDoubleSpinBox*>(name); }

// The dialog must open from the window's button with the stored values, and OK must pass the new
// values to the controller and write them to the settings.
TEST_F(OptionsDialogTest, theButtonBesideTheFolderOpensTheDialogAndOkTakesAndStoresTheValues) {
    rig.settings.set("Silence Timeout", "7.5");
    Form1Window& f = load();
    f.show();
    bool seen = false;
    whenTheDialogIsUp([&](QDialog& d) {
        seen = true;
        EXPECT_EQ(d.objectName(), "frmOptions");
        EXPECT_EQ(d.windowTitle(), "Options");
        EXPECT_EQ(d.parentWidget(), &f);
        // The stored "7.5" reaches its box. Minimum Sound has no stored value and shows 0.0.
        EXPECT_EQ(box(d, "spnSilenceTimeout")->value(), 7.5);
        EXPECT_EQ(box(d, "spnMinimumSound")->value(), 0.0);
        box(d, "spnSilenceTimeout")->setValue(3);
        box(d, "spnMinimumSound")->setValue(1);
        box(d, "spnMaximumLength")->setValue(60);
        box(d, "spnKeepFree")->setValue(0.5);
        d.findChild<QPushButton*>("cmdOK")->click();
    });
    // The click does not return until the dialog is closed, so everything checked after it happens
    // after OK.
    cmdOptions(f)->click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(f.form().controller().SilenceTimeout(), 3.0);
    EXPECT_EQ(f.form().controller().MinimumSound(), 1.0);
    EXPECT_EQ(f.form().controller().MaximumLength(), 60.0);
    EXPECT_EQ(f.form().controller().KeepFree(), 0.5);
    // The settings store whole numbers without a decimal part ("3") and keep fractions as written
    // ("0.5").
    EXPECT_EQ(rig.settings.get("Silence Timeout"), "3");
    EXPECT_EQ(rig.settings.get("Keep Free"), "0.5");

    // Cancel leaves everything as it was.
    whenTheDialogIsUp([&](QDialog& d) {
        box(d, "spnSilenceTimeout")->setValue(100);
        d.findChild<QPushButton*>("cmdCancel")->click();
    });
    // The Cancel click leaves the controller value at 3 and the setting at "3" from the first run,
    // even though 100 was typed.
    cmdOptions(f)->click();
    EXPECT_EQ(f.form().controller().SilenceTimeout(), 3.0);
    EXPECT_EQ(rig.settings.get("Silence Timeout"), "3");
}

// The tray menu's "Options…" opens the same dialog, with the window hidden
// in the tray too.
TEST_F(OptionsDialogTest, theTrayMenuOpensTheDialogWhileTheWindowIsInTheTray) {
    rig.settings.set("Minimized", "On");
    Form1Window& f = load();
    f.form().ShowAfterLoad();
    ASSERT_FALSE(f.isVisible());
    bool seen = false;
    whenTheDialogIsUp([&](QDialog& d) {
        seen = true;
        EXPECT_EQ(d.objectName(), "frmOptions");
        box(d, "spnMaximumLength")->setValue(15);
        d.findChild<QPushButton*>("cmdOK")->click();
    });
    // The tray entry acts from the event loop, as processPendingEvents shows. The dialog opens
    // during that call, and the callback above runs inside it.
    ASSERT_TRUE(tray.chooseMenuEntry("Options\u2026"));
    rig.loop.processPendingEvents();
    EXPECT_TRUE(seen);
    EXPECT_EQ(f.form().controller().MaximumLength(), 15.0);
    EXPECT_EQ(rig.settings.get("Maximum Length"), "15");
    // Choosing the entry and pressing OK still leave the window hidden in the tray.
    EXPECT_FALSE(f.isVisible());
}

// The layout the other faces build the dialog from is its form file as Qt
// builds it; every caption fits.
TEST_F(OptionsDialogTest, theGeneratedLayoutIsTheFormFileAsQtBuildsIt) {
    // The dialog is built alone, without a window, so only what the form file gives it is checked.
    OptionsDialog d;
    const auto& layout = form::OptionsLayout::kControls;
    ASSERT_EQ(layout.front().name, "frmOptions");
    EXPECT_EQ(d.size(), QSize(layout.front().width, layout.front().height));
    for (const form::LayoutControl& c : layout) {
        const QString name = QString::fromUtf8(c.name.data(), static_cast<qsizetype>(c.name.size()));
        SCOPED_TRACE(name.toStdString());
        // The entry with no parent is the dialog itself, and its size was checked above. Every
        // other entry must be a child with the layout's class and geometry.
        if (c.parent.empty()) continue;
        const auto* w = d.findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->metaObject()->className(), c.className);
        EXPECT_EQ(w->geometry(), QRect(c.x, c.y, c.width, c.height));
        // Each control's geometry must lie inside the dialog's rectangle, so none is cut off at an
        // edge.
        EXPECT_TRUE(d.rect().contains(w->geometry()));
        if (const auto* b = qobject_cast<const QDoubleSpinBox*>(w)) {
            // A missing minimum means 0. Maximum and decimals are dereferenced without a check, so
            // every spin box entry in the layout must carry both.
            EXPECT_EQ(b->minimum(), c.minimumNumber.value_or(0));
            EXPECT_EQ(b->maximum(), *c.maximumNumber);
            EXPECT_EQ(b->decimals(), *c.decimals);
            EXPECT_FALSE(b->toolTip().isEmpty());
        }
        if (const auto* l = qobject_cast<const QLabel*>(w)) {
            // A label's caption fits when its size hint is no wider than the label.
            EXPECT_LE(l->sizeHint().width(), l->width());
        }
        if (const auto* p = qobject_cast<const QPushButton*>(w)) {
            // A button's caption fits when its text advance plus 8 pixels is no wider than the
            // button.
            EXPECT_LE(p->fontMetrics().horizontalAdvance(p->text()) + 8, p->width());
        }
    }
    // The ranges are the limits' own.
    EXPECT_EQ(form::LayoutOf(layout, "spnSilenceTimeout").minimumNumber, MonitoringController::kSilenceTimeoutMinSeconds);
    // Each spin box's range in the layout must equal the controller's own limit, so the dialog
    // cannot offer a value the controller would refuse.
    EXPECT_EQ(form::LayoutOf(layout, "spnSilenceTimeout").maximumNumber, MonitoringController::kSilenceTimeoutMaxSeconds);
    EXPECT_EQ(form::LayoutOf(layout, "spnMinimumSound").maximumNumber, MonitoringController::kMinimumSoundLimitSeconds);
    EXPECT_EQ(form::LayoutOf(layout, "spnMaximumLength").maximumNumber,
              MonitoringController::kMaximumLengthLimitMinutes);
    EXPECT_EQ(form::LayoutOf(layout, "spnKeepFree").maximumNumber, MonitoringController::kKeepFreeLimitGigabytes);
}

}  // namespace
