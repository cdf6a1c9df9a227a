// The pointer's cursor file: the bytes as a .CUR file, loaded as the window
// loads it. A file that is no cursor gives the error report's message.
#include <QGuiApplication>

#include <stdexcept>

#include "fuzz/FuzzSupport.h"
#include "ui/qt/CursorFile.h"

using namespace sonivell;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::FuzzFolder folder;
    const std::string path = folder.file("HAND-M.CUR");
    fuzz::writeFile(path, data, size);
    try {
        const QCursor cursor = LoadCursorFile(path);
        const QPixmap pixmap = cursor.pixmap();
        FUZZ_CHECK(!pixmap.isNull());
        FUZZ_CHECK(cursor.hotSpot().x() < pixmap.width() && cursor.hotSpot().y() < pixmap.height());
    } catch (const std::runtime_error& e) {
        FUZZ_CHECK(std::string(e.what()).find(path) != std::string::npos);
    }
    return 0;
}
