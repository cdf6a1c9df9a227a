#include "ui/qt/CursorFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace sonivell {

namespace {

constexpr qsizetype kHeader = 6;
constexpr qsizetype kEntry = 16;
// Far more than any pointer image; a larger file is read only this far.
constexpr qint64 kMaxFileSize = 1 << 20;

std::uint16_t le16(const QByteArray& data, qsizetype at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) |
                                      static_cast<unsigned char>(data[at + 1]) << 8);
}

}  // namespace

QCursor LoadCursorFile(const std::string& path) {
    QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    // A FIFO or device would hold the start-up on open or read.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) throw std::runtime_error("File not found: " + path);
    return CursorFromFileData(file.read(kMaxFileSize), path);
}

QCursor CursorFromFileData(QByteArray data, const std::string& path) {
    // A cursor file is an icon file whose entries carry the hot spot where
    // an icon keeps its planes and bit count.
    if (data.size() < kHeader + kEntry || le16(data, 0) != 0 || (le16(data, 2) != 1 && le16(data, 2) != 2) ||
        le16(data, 4) == 0) {
        throw std::runtime_error("Invalid picture: " + path + " is not a cursor");
    }
    const bool isCursor = le16(data, 2) == 2;
    const int hotX = le16(data, kHeader + 4);
    const int hotY = le16(data, kHeader + 6);
    if (isCursor) {
        // Read as an icon; the image data is the same. The entries' colour
        // depth fields then mean nothing.
        data[2] = 1;
        for (qsizetype entry = 0; entry < le16(data, 4) && kHeader + (entry + 1) * kEntry <= data.size(); ++entry) {
            const qsizetype at = kHeader + entry * kEntry;
            data[at + 4] = data[at + 5] = data[at + 6] = data[at + 7] = 0;
        }
    }
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    const QImage image = reader.read();
    if (image.isNull()) throw std::runtime_error("Invalid picture: " + path + " is not a cursor");
    const QPixmap pixmap = QPixmap::fromImage(image);
    if (isCursor) return QCursor(pixmap, std::min(hotX, pixmap.width() - 1), std::min(hotY, pixmap.height() - 1));
    return QCursor(pixmap);  // an icon's hot spot is its centre
}

}  // namespace sonivell
