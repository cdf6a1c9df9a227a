// The Qt format dialog behind SelectFormat, driven as a user would: find
// the modal dialog, pick an entry, press a button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "support/EncoderTestSupport.h"
#include "encoder/EncoderWAV.h"
#include "platform/linux/PosixFiles.h"
#include "platform/linux/QtFormatChooser.h"
#include "platform/linux/SoxrConversionStreams.h"
#include "support/QtGuiTestApp.h"

using namespace sonivell;
using namespace sonivell::test;
using sonivell::platform::linux_::PosixFiles;
using sonivell::platform::linux_::QtFormatChooser;
using sonivell::platform::linux_::SoxrConversionStreams;

namespace {

struct QtFormatChooserTest : testing::Test {
    static void SetUpTestSuite() { ensureGuiApplication(); }

    // Runs action on the dialog once it is up, as the user would.
    static void whenDialogShows(std::function<void(QDialog&)> action) {
        // The dialog runs its own modal loop while SelectFormat is on the stack, so the action is
        // scheduled beforehand: a timer parented to qApp polls every 10 ms, and at the first modal
        // dialog it stops itself and runs the action.
        auto* timer = new QTimer(qApp);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            timer->stop();
            // deleteLater instead of delete, because this runs inside the timer's own timeout
            // signal.
            timer->deleteLater();
            action(*dialog);
        });
        timer->start();
    }

    static QStringList items(QComboBox* box) {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
        return texts;
    }

    TempDir dir;
    PosixFiles files;
    SoxrConversionStreams streams;
    // chooser is built from streams, and encoder from files, streams and chooser, so the
    // declaration order is also the order in which they are built.
    QtFormatChooser chooser{streams};
    EncoderWAV encoder{files, streams, chooser};
};

TEST_F(QtFormatChooserTest, listsOnlyConvertibleFormatsAndTheChosenOneIsWritten) {
    const auto cd = kCdFormat;
    QStringList offered;
    QString title;
    whenDialogShows([&](QDialog& dialog) {
        title = dialog.windowTitle();
        auto* attributes = dialog.findChild<QComboBox*>("formatAttributes");
        auto* tags = dialog.findChild<QComboBox*>("formatTag");
        if (!attributes || !tags) {
            ADD_FAILURE() << "the dialog has no format lists";
            dialog.reject();
            return;
        }
        EXPECT_EQ(items(tags), QStringList{"PCM"});
        offered = items(attributes);
        attributes->setCurrentIndex(attributes->findText("22.05 kHz, 16 Bit, Mono"));
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    // Opens the dialog for 44.1 kHz stereo; the action above picks 22.05 kHz mono and presses OK
    // before SelectFormat returns.
    ASSERT_EQ(encoder.SelectFormat(44100, 2, 0, "Recording Format"), EncoderStatus::Success);
    EXPECT_EQ(title, "Recording Format");

    // Exactly what the service converts 44.1 kHz stereo to.
    QStringList expected;
    // The expected list comes from the conversion service itself, so the dialog is checked against
    // its source rather than against a fixed list.
    for (const auto& f : streams.convertibleFormats(cd.data(), 18)) expected << QString::fromStdString(f.description);
    EXPECT_EQ(offered, expected);
    EXPECT_TRUE(offered.contains("44.1 kHz, 16 Bit, Stereo"));
    EXPECT_TRUE(offered.contains("8 kHz, 8 Bit, Mono"));
    // filter returns the matching entries, so an empty result means there is no 24-bit choice.
    EXPECT_FALSE(offered.filter("24 Bit").size());
    EXPECT_EQ(encoder.FormatID(), "22.05 kHz, 16 Bit, Mono");
    EXPECT_EQ(encoder.FormatTag(), "PCM");

    const std::string path = dir.file("chosen.wav");
    ASSERT_EQ(encoder.EncoderInit(44100, 2, path), EncoderStatus::Success);
    // Taken as bytes, 44100 * 4 is one second of 16-bit stereo at 44.1 kHz (4 bytes per frame);
    // converted to 22.05 kHz 16-bit mono, that second becomes 22050 frames of 2 bytes, the
    // expected dataSize.
    const auto audio = pattern(44100 * 4);
    std::int32_t used = 0;
    ASSERT_EQ(encoder.Encode(audio.data(), static_cast<std::int32_t>(audio.size()), used), EncoderStatus::Success);
    ASSERT_EQ(encoder.EncoderClose(), EncoderStatus::Success);
    const auto wave = parseWave(readBytes(path));
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->format,
              (std::vector<std::uint8_t>{1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0, 0, 0}));
    EXPECT_EQ(wave->dataSize, 22050u * 2);
}

TEST_F(QtFormatChooserTest, aMonoInputIsOfferedMonoAndStereo) {
    QStringList offered;
    whenDialogShows([&](QDialog& dialog) {
        offered = items(dialog.findChild<QComboBox*>("formatAttributes"));
        dialog.reject();
    });
    // Rejecting gives NoFormatChosen; the list for 8 kHz mono still offers 16-bit mono and 48 kHz
    // stereo, so both the rate and the channel count may go up.
    EXPECT_EQ(encoder.SelectFormat(8000, 1, 0, "Format"), EncoderStatus::NoFormatChosen);
    EXPECT_TRUE(offered.contains("8 kHz, 16 Bit, Mono"));
    EXPECT_TRUE(offered.contains("48 kHz, 16 Bit, Stereo"));
}

TEST_F(QtFormatChooserTest, cancelGivesNoFormatChosenAndKeepsTheFormat) {
    whenDialogShows([](QDialog& dialog) {
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(encoder.SelectFormat(44100, 2, 0, "Format"), EncoderStatus::NoFormatChosen);
    // After Cancel the encoder keeps its starting format, whose ID is written without the commas
    // of the dialog's entries.
    EXPECT_EQ(encoder.FormatID(), "44.1 kHz 16 Bit Stereo");
    EXPECT_EQ(encoder.FormatTag(), "PCM");
}

}  // namespace
