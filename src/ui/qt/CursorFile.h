#pragma once

#include <QByteArray>
#include <QCursor>

#include <string>

namespace sonivell {

// The custom pointer's image from a cursor (.CUR) or icon (.ICO) file.
// A cursor keeps the hot spot of its first entry (within the image); an
// icon's hot spot is its centre. Throws std::runtime_error, whose message is
// the error report's description, when the file cannot be read or holds no
// cursor or icon.
[[nodiscard]] QCursor LoadCursorFile(const std::string& path);

// The same for a file's contents; `path` only names it in the message.
[[nodiscard]] QCursor CursorFromFileData(QByteArray data, const std::string& path);

}  // namespace sonivell
