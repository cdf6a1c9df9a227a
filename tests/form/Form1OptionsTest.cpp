// The Options dialog: the recording limits restored at start-up, shown,
// taken at once by the running controller and stored; the status line's
// count of short recordings dropped.
#include "Form1SimFixture.h"

#include <optional>

#include "monitor/MonitoringController.h"
#include "monitor/RecordingLimits.h"
#include "support/WavReader.h"

using namespace sonivell;
using namespace sonivell::testing;
using namespace std::chrono_literals;

namespace {

using Form1OptionsTest = Form1SimFixture;

struct LimitKey {
    const char* key;
    const char* statement;
    double fallback;
    double (MonitoringController::*value)() const;
};
const LimitKey kLimits[] = {
    {"Silence Timeout", "143", 5, &MonitoringController::SilenceTimeout},
    {"Minimum Sound", "145", 0, &MonitoringController::MinimumSound},
    {"Maximum Length", "147", 0, &MonitoringController::MaximumLength},
    {"Keep Free", "149", 0, &MonitoringController::KeepFree},
};

// Each stored limit is taken when it is a number within its range; anything
// else is reported at the limit's own statement and leaves its default,
// and start-up goes on.
TEST_F(Form1OptionsTest, storedLimitsAreRestoredAndABadOneIsReportedAtItsOwnStatementAndLeavesTheDefault) {
    struct Case {
        const char* key;
        std::optional<std::string> stored;  // nullopt: never stored
        std::optional<double> taken;        // nullopt: the default, reported
    };
    const std::vector<Case> cases = {
        {"Silence Timeout", std::nullopt, 5.0}, {"Silence Timeout", "12", 12.0}, {"Silence Timeout", " 1 ", 1.0},
        {"Silence Timeout", "600", 600.0},      {"Silence Timeout", "0", {}},    {"Silence Timeout", "600.5", {}},
        {"Silence Timeout", "-5", {}},          {"Silence Timeout", "five", {}}, {"Silence Timeout", "", {}},
        {"Minimum Sound", std::nullopt, 0.0},   {"Minimum Sound", "1.5", 1.5},   {"Minimum Sound", "60", 60.0},
        {"Minimum Sound", "61", {}},            {"Minimum Sound", "-0.1", {}},   {"Minimum Sound", "1s", {}},
        {"Maximum Length", "30", 30.0},         {"Maximum Length", "1440", 1440.0},
        {"Maximum Length", "1441", {}},         {"Maximum Length", "-1", {}},    {"Maximum Length", "nan", {}},
        {"Keep Free", "2.5", 2.5},              {"Keep Free", "1000", 1000.0},   {"Keep Free", "1001", {}},
        {"Keep Free", "-1", {}},                {"Keep Free", "1e3", {}},        {"Keep Free", "lots", {}},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.key) + " = " + c.stored.value_or("<absent>");
        rig.boxes.clear();
        rig.settings.set("Text1", recordingsFolder());
        rig.settings.set("StartStopState", "On");
        if (c.stored) rig.settings.set(c.key, *c.stored);
        const std::size_t writesBefore = rig.settings.writes().size();
        SimForm1& f = load();
        for (const LimitKey& limit : kLimits) {
            const double expected = limit.key == std::string(c.key) ? c.taken.value_or(limit.fallback) : limit.fallback;
            EXPECT_EQ((form->controller().*limit.value)(), expected) << what << " / " << limit.key;
            if (limit.key == std::string(c.key)) {
                EXPECT_EQ(reportsAt(), c.taken ? std::vector<std::string>{} : std::vector<std::string>{limit.statement})
                    << what;
            }
        }
        if (!c.taken) {
            ASSERT_EQ(rig.boxes.shown().size(), 1u) << what;
            EXPECT_EQ(rig.boxes.shown()[0].caption, "Application Error");
            EXPECT_NE(rig.boxes.shown()[0].text.find(c.stored->empty() ? "not a number" : *c.stored), std::string::npos)
                << rig.boxes.shown()[0].text;
        }
        // Start-up went on: monitoring resumed, the last steps ran, nothing was written back.
        EXPECT_EQ(f.PushButton1.Caption(), "Stop Monitoring") << what;
        EXPECT_EQ(f.ProgressBar1.maximum(), 1024) << what;
        for (std::size_t i = writesBefore; i < rig.settings.writes().size(); ++i) {
            EXPECT_NE(rig.settings.writes()[i].first, c.key) << what;
        }
        form.reset();
        // Back to the default's own text for the next key's cases.
        for (const LimitKey& limit : kLimits) {
            if (limit.key == std::string(c.key)) rig.settings.set(c.key, OptionsForm::LimitText(limit.fallback));
        }
    }
}

// The dialog shows what the controller works with; OK hands every value to
// it and stores it under its key, Cancel changes nothing.
TEST_F(Form1OptionsTest, theDialogShowsTheLimitsInUseAndOkTakesAndStoresThemWhileCancelDoesNot) {
    rig.settings.set("Silence Timeout", "7.5");
    rig.settings.set("Keep Free", "oops");  // reported at start-up, shown as the default in use
    SimForm1& f = load();
    rig.boxes.clear();
    std::vector<double> shown;
    bool answer = false;
    f.optionsUser = [&](form::sim::SimOptions& d) {
        shown = {d.spnSilenceTimeout.Value(), d.spnMinimumSound.Value(), d.spnMaximumLength.Value(),
                 d.spnKeepFree.Value()};
        d.spnSilenceTimeout.Type(12);
        d.spnMinimumSound.Type(1.5);
        d.spnMaximumLength.Type(30);
        d.spnKeepFree.Type(2.5);
        return answer;
    };
    const std::size_t writesBefore = rig.settings.writes().size();
    f.cmdOptions.Press();
    EXPECT_EQ(f.optionsShown, 1);
    EXPECT_EQ(shown, (std::vector<double>{7.5, 0, 0, 0}));
    EXPECT_EQ(form->controller().SilenceTimeout(), 7.5);
    EXPECT_EQ(form->controller().MinimumSound(), 0.0);
    EXPECT_EQ(rig.settings.writes().size(), writesBefore);

    answer = true;
    f.cmdOptions.Press();
    EXPECT_EQ(f.optionsShown, 2);
    EXPECT_EQ(form->controller().SilenceTimeout(), 12.0);
    EXPECT_EQ(form->controller().MinimumSound(), 1.5);
    EXPECT_EQ(form->controller().MaximumLength(), 30.0);
    EXPECT_EQ(form->controller().KeepFree(), 2.5);
    EXPECT_EQ(rig.settings.get("Silence Timeout"), "12");
    EXPECT_EQ(rig.settings.get("Minimum Sound"), "1.5");
    EXPECT_EQ(rig.settings.get("Maximum Length"), "30");
    EXPECT_EQ(rig.settings.get("Keep Free"), "2.5");
    EXPECT_TRUE(rig.boxes.shown().empty());

    // The next run starts with them.
    load();
    EXPECT_EQ(form->controller().SilenceTimeout(), 12.0);
    EXPECT_EQ(form->controller().KeepFree(), 2.5);
    EXPECT_TRUE(reportsAt().empty());
}

// The tray menu opens the same dialog; asked again while it is up (the
// menu stays reachable), nothing more opens.
TEST_F(Form1OptionsTest, theTrayMenuOpensTheDialogOnceAtATime) {
    SimForm1& f = load();
    form->ShowAfterLoad();
    const std::vector<std::string> menu = tray.menuTexts();
    ASSERT_NE(std::find(menu.begin(), menu.end(), "Options\u2026"), menu.end());
    f.optionsUser = [&](form::sim::SimOptions& d) {
        // While it is up, the menu is used again.
        EXPECT_TRUE(tray.chooseMenuEntry("Options\u2026"));
        rig.run(10ms);
        d.spnSilenceTimeout.Type(2);
        return true;
    };
    EXPECT_TRUE(tray.chooseMenuEntry("Options\u2026"));
    rig.run(10ms);
    EXPECT_EQ(f.optionsShown, 1);
    EXPECT_EQ(form->controller().SilenceTimeout(), 2.0);
    EXPECT_EQ(rig.settings.get("Silence Timeout"), "2");
}

// Taken at once by a recording under way: a shorter silence timeout ends
// it sooner, and a minimum sound set while it records judges it when it
// ends; the status line counts what was dropped.
TEST_F(Form1OptionsTest, limitsChangedWhileRecordingApplyToTheRecordingUnderWayAndTheLineCountsDroppedOnes) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    // Two short sounds of 0.3 s, then one of 2 s.
    rig.play(SoundScript{{{0.5, 0.8}, {10.0, 10.3}, {20.0, 22.0}}});
    SimForm1& f = load();
    form->ShowAfterLoad();
    rig.run(700ms);
    ASSERT_TRUE(form->controller().blnRecording());
    f.optionsUser = [](form::sim::SimOptions& d) {
        d.spnSilenceTimeout.Type(1);
        d.spnMinimumSound.Type(1);
        return true;
    };
    rig.run(200ms);
    ASSERT_EQ(f.lblStatus.text().rfind("Finishing (5 s of silence)", 0), 0u) << f.lblStatus.text();
    f.cmdOptions.Press();
    EXPECT_EQ(f.lblStatus.text().rfind("Finishing (1 s of silence)", 0), 0u) << f.lblStatus.text();
    // One second of silence ends it (not five), and its 0.3 s of sound is dropped.
    rig.run(1300ms);
    EXPECT_FALSE(form->controller().blnRecording());
    EXPECT_TRUE(rig.recordings().empty());
    EXPECT_NE(f.lblStatus.text().find("1 short one dropped"), std::string::npos) << f.lblStatus.text();
    rig.run(10s);
    EXPECT_TRUE(rig.recordings().empty());
    EXPECT_NE(f.lblStatus.text().find("2 short ones dropped"), std::string::npos) << f.lblStatus.text();
    rig.run(12s);
    ASSERT_EQ(rig.recordings().size(), 1u);
    const WavContents kept = readWav((rig.folder / rig.recordings()[0]).string());
    EXPECT_TRUE(kept.headerValid);
    // The 2 s of sound and about a second of silence after it.
    EXPECT_NEAR(static_cast<double>(kept.samples.size()) / 2 / 44100, 3.0, 0.2);
    EXPECT_NE(f.lblStatus.text().find("2 short ones dropped"), std::string::npos) << f.lblStatus.text();
}

// What the dialog stores is read back as the same value, also the tiny and
// the round ones a shortest text would write in scientific notation.
TEST(OptionsForm, limitsAreStoredAsPlainDecimalsThatReadBackTheSame) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{5, "5"}, {2.5, "2.5"}, {0, "0"}, {1440, "1440"}, {1000, "1000"}, {0.0001, "0.0001"}, {0.1, "0.1"}};
    for (const auto& c : cases) {
        EXPECT_EQ(OptionsForm::LimitText(c.value), c.text);
        EXPECT_EQ(RecordingLimitValue(kMaximumLengthLimit, OptionsForm::LimitText(c.value)), c.value) << c.text;
    }
}

}  // namespace
