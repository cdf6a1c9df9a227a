#pragma once

#include <cstdint>

namespace sonivell::platform {

// An icon image the tray can show; 0 is none.
using IconHandle = std::uintptr_t;

// A picture as a control property holds it: only icons go to the tray.
enum class PictureType : std::int16_t { None = 0, Bitmap = 1, Metafile = 2, Icon = 3 };
struct Picture {
    PictureType type = PictureType::None;
    IconHandle handle = 0;
    bool operator==(const Picture&) const = default;
};

}  // namespace sonivell::platform
