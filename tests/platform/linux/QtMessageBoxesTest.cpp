/*
 * Checks that the Qt message box service turns CRLF, LF and a lone CR into plain line breaks,
 * keeps the blank line from a doubled CRLF, and shows the caption as the window title. showAndRead
 * queues a zero-delay timer that fires inside the box's modal loop, reads the text and title, and
 * accepts the box so that show returns.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "platform/linux/QtMessageBoxes.h"
#include "support/QtGuiTestApp.h"

using sonivell::platform::MessageIcon;
using sonivell::platform::linux_::QtMessageBoxes;

namespace {

// The box as it is shown, read while it is open, then closed.
struct Shown {
    QString text;
    QString title;
};

Shown showAndRead(const std::string& text, const std::string& caption) {
    Shown shown;
    // The lambda captures shown by reference; it runs before show returns, so the local is still
    // alive.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        shown = {box->text(), box->windowTitle()};
        box->accept();
    });
    QtMessageBoxes().show(text, caption, MessageIcon::Exclamation);
    return shown;
}

TEST(QtMessageBoxesTest, lineBreaksOfEveryKindShowAsLinesAndABlankLineStays) {
    sonivell::test::ensureGuiApplication();
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"Overflow\r\n\r\nin Form1.Form_Load at line 140", "Overflow\n\nin Form1.Form_Load at line 140"},
        {"one\ntwo", "one\ntwo"},
        {"one\rtwo", "one\ntwo"},
        {"no break", "no break"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Shown shown = showAndRead(c.text, "Sonivell");
        EXPECT_EQ(shown.text.toStdString(), c.shown);
        EXPECT_EQ(shown.title.toStdString(), "Sonivell");
    }
}

}  // namespace
