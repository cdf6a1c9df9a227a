/*
 * Tests the error report. Its text joins the message, the location, "at line N" and a closing
 * request. step and test each run one statement, catch any exception, show one Application Error
 * box per failure and carry on. The fixture uses simulated message boxes so each test can read
 * back what was shown.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/ErrorReport.h"
#include "platform/sim/SimMessageBoxes.h"

using sonivell::ErrorReport;
using sonivell::platform::MessageIcon;
using sonivell::platform::sim::SimMessageBoxes;

namespace {

TEST(ErrorReportText, joinsDescriptionLocationLineAndRequest) {
    // The location's trailing space gives the single space before "at line"; two carriage returns
    // separate the request.
    EXPECT_EQ(sonivell::errorReportText("Type mismatch", "in Sonivell2021/08/31.Form1.Form_Load ", 140),
              "Type mismatch\r\nin Sonivell2021/08/31.Form1.Form_Load at line 140\r\r"
              "Please email screenshot of this message to support@sonivell.app");
}

struct ErrorReportTest : testing::Test {
    SimMessageBoxes boxes;
    ErrorReport report{boxes, "in Sonivell2021/08/31.Form1.PushButton1_Click "};
};

TEST_F(ErrorReportTest, aFailingStatementIsReportedAndTheHandlerGoesOn) {
    std::vector<int> ran;
    report.step(100, [&] { ran.push_back(100); });
    report.step(102, [&] { throw std::runtime_error("Overflow"); });
    report.step(104, [&] { ran.push_back(104); });
    EXPECT_EQ(ran, (std::vector<int>{100, 104}));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "Application Error");
    EXPECT_EQ(boxes.shown()[0].icon, MessageIcon::Exclamation);
    EXPECT_NE(boxes.shown()[0].text.find("PushButton1_Click at line 102\r\r"), std::string::npos);
}

TEST_F(ErrorReportTest, aFailingTestGoesOnIntoTheStepItGoverns) {
    bool governedRan = false;
    // A condition that throws is reported and counts as true, so the step it governs still runs.
    if (report.test(116, []() -> bool { throw std::runtime_error("Bad file name"); })) {
        report.step(118, [&] { governedRan = true; });
    }
    EXPECT_TRUE(governedRan);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("at line 116"), std::string::npos);
}

TEST_F(ErrorReportTest, twoFailuresGiveTwoReportsInOrder) {
    report.step(100, [] { throw std::runtime_error("first"); });
    report.step(140, [] { throw std::runtime_error("second"); });
    ASSERT_EQ(boxes.shown().size(), 2u);
    // rfind at position 0 is a starts-with check: the first box opens with its own message.
    EXPECT_EQ(boxes.shown()[0].text.rfind("first\r\n", 0), 0u);
    EXPECT_NE(boxes.shown()[1].text.find("at line 140"), std::string::npos);
    EXPECT_EQ(report.reportCount(), 2);
}

}  // namespace
