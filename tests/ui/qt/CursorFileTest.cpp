// The custom pointer's image from a cursor or icon file.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPixmap>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/IconFile.h"
#include "support/QtGuiTestApp.h"
#include "ui/qt/CursorFile.h"

using namespace sonivell;
using sonivell::testing::iconFile;
namespace fs = std::filesystem;

namespace {

// Each test works in its own temp folder named with the process id, so separate runs at the same
// time share no files; TearDown removes the folder and everything in it.
struct CursorFileTest : ::testing::Test {
    static void SetUpTestSuite() { sonivell::test::ensureGuiApplication(); }
    fs::path folder = fs::temp_directory_path() / ("cursor-file-test-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }

    static QByteArray bytes(const std::string& data) { return QByteArray(data.data(), static_cast<qsizetype>(data.size())); }
    // The error message of reading `data`, or nullopt when it was read.
    static std::optional<std::string> failure(const std::string& data) {
        try {
            (void)CursorFromFileData(bytes(data), "HAND-M.CUR");
            return std::nullopt;
        } catch (const std::runtime_error& e) {
            return e.what();
        }
    }
};

TEST_F(CursorFileTest, aCursorKeepsItsHotSpotAndItsImage) {
    // iconFile with type 2, a cursor, puts the hot spot in the entry, so (5, 7) comes through
    // unchanged along with a 32 by 32 image whose opposite corners are both (0x10, 0x40, 0xC0).
    const QCursor cursor = CursorFromFileData(bytes(iconFile(2, 5, 7)), "HAND-M.CUR");
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor.hotSpot(), QPoint(5, 7));
    ASSERT_EQ(cursor.pixmap().size(), QSize(32, 32));
    const QImage image = cursor.pixmap().toImage();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(0x10, 0x40, 0xC0));
    EXPECT_EQ(image.pixelColor(31, 31), QColor(0x10, 0x40, 0xC0));
}

TEST_F(CursorFileTest, aHotSpotOutsideTheImageIsKeptOnItsEdge) {
    struct Case {
        std::uint16_t x, y;
        QPoint expected;
    };
    // Each axis of the hot spot is clamped to the last pixel of the 32 by 32 image: 32, 500 and
    // 65535 become 31, while 0 and 31 already lie inside and stay.
    for (const auto& c : {Case{0, 0, {0, 0}}, Case{31, 31, {31, 31}}, Case{32, 3, {31, 3}}, Case{3, 500, {3, 31}},
                          Case{65535, 65535, {31, 31}}}) {
        EXPECT_EQ(CursorFromFileData(bytes(iconFile(2, c.x, c.y)), "c").hotSpot(), c.expected) << c.x << "," << c.y;
    }
}

TEST_F(CursorFileTest, anIconIsTakenWithItsHotSpotInTheCentre) {
    // An icon's entry holds planes and bit count where a cursor's holds the hot spot.
    const QCursor cursor = CursorFromFileData(bytes(iconFile(1, 1, 32)), "HAND-M.ICO");
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    // For an icon those two fields are not taken as a hot spot, which is instead the image centre,
    // half of 32 on each axis.
    EXPECT_EQ(cursor.hotSpot(), QPoint(16, 16));
    EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32));
}

TEST_F(CursorFileTest, dataThatHoldsNoCursorIsAnInvalidPicture) {
    // Each bad input except empty, text and PNG is a valid cursor file with one part cut or
    // changed.
    std::string truncated = iconFile(2, 5, 7);
    truncated.resize(200);
    std::string headerOnly = iconFile(2, 5, 7);
    headerOnly.resize(22);
    std::string reserved = iconFile(2, 5, 7);
    // Bytes 0, 2 and 4 are the low bytes of the reserved word, the type and the entry count; the
    // six-byte header plus one 16-byte entry is 22 bytes, so 21 cuts inside the entry and 22 stops
    // just before the image.
    reserved[0] = 1;
    std::string bitmapType = iconFile(2, 5, 7);
    bitmapType[2] = 3;
    std::string noEntries = iconFile(2, 5, 7);
    noEntries[4] = 0;
    std::string badImageOffset = iconFile(2, 5, 7);
    // Byte 18 is the low byte of the image offset, which sits 12 bytes into the entry that starts
    // at byte 6.
    badImageOffset[18] = '\x7f';
    std::string png = "\x89PNG\r\n\x1a\n";
    png += std::string(64, '\0');
    struct Case {
        const char* what;
        std::string data;
    };
    const std::vector<Case> cases = {
        {"empty", ""},
        {"text", "this is not a cursor\n"},
        {"a PNG image", png},
        {"shorter than a directory and one entry", iconFile(2, 5, 7).substr(0, 21)},
        {"a directory and an entry without the image", headerOnly},
        {"a cut-off image", truncated},
        {"a non-zero reserved field", reserved},
        {"a type that is neither icon nor cursor", bitmapType},
        {"no entries", noEntries},
        {"an image offset past the end", badImageOffset},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every malformed case, whatever its fault, gives the same message.
        EXPECT_EQ(failure(c.data), "Invalid picture: HAND-M.CUR is not a cursor");
    }
}

TEST_F(CursorFileTest, aFileIsReadFromItsPathAndAMissingOneIsNotFound) {
    const fs::path path = folder / "HAND-M.CUR";
    std::ofstream(path, std::ios::binary) << iconFile(2, 5, 7);
    // Reading from a path yields the same hot spot as reading the same bytes directly.
    EXPECT_EQ(LoadCursorFile(path.string()).hotSpot(), QPoint(5, 7));

    const std::string missing = (folder / "none.cur").string();
    try {
        (void)LoadCursorFile(missing);
        ADD_FAILURE() << "a missing file was read";
    } catch (const std::runtime_error& e) {
        // The message for a missing path is "File not found: " followed by that path.
        EXPECT_EQ(std::string(e.what()), "File not found: " + missing);
    }
    // A folder, FIFO or device of that name is no cursor, and the start-up
    // does not wait on it.
    fs::create_directories(folder / "dir.cur");
    ASSERT_EQ(::mkfifo((folder / "fifo.cur").c_str(), 0600), 0);
    ::alarm(60);
    for (const fs::path& other : {folder / "dir.cur", folder / "fifo.cur", fs::path("/dev/zero")}) {
        SCOPED_TRACE(other);
        // Only the exception type is checked for the folder, the FIFO and /dev/zero, not its
        // message.
        EXPECT_THROW((void)LoadCursorFile(other.string()), std::runtime_error);
    }
    ::alarm(0);
}

}  // namespace
