#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/ConversionStreams.h"
#include "platform/Types.h"

namespace sonivell::platform {

inline constexpr std::uint32_t kFormatChooseSize = 1432;

// What the format dialog is asked and what it answers.
struct FormatChoose {
    std::uint32_t cbStruct = 0;
    std::uint32_t fdwStyle = 0;
    Hwnd hwndOwner = 0;
    std::uint8_t* pwfx = nullptr;  // not owned: receives the chosen record
    std::uint32_t cbwfx = 0;       // room at pwfx
    std::string title;
    std::array<char, 48> szFormatTag{};  // out: tag name, NUL-terminated
    std::array<char, 128> szFormat{};    // out: format description, NUL-terminated
    std::uint32_t fdwEnum = 0;           // ACM_FORMATENUMF_CONVERT: only formats pwfxEnum converts to
    const std::uint8_t* pwfxEnum = nullptr;  // not owned
    std::uint32_t cbwfxEnum = 0;
};

// The modal dialog in which the user picks an audio format.
class FormatChooser {
public:
    virtual ~FormatChooser() = default;
    // Shows the dialog and returns when it is closed: 0 with the chosen
    // record and texts filled in, ACMERR_CANCELED when the user cancelled,
    // another code when the request itself is bad (e.g. no room at pwfx).
    virtual MmResult chooseFormat(FormatChoose& choose) = 0;
};

}  // namespace sonivell::platform
