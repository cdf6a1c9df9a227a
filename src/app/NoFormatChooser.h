#pragma once

#include "platform/FormatChooser.h"

namespace sonivell {

// Where nobody is asked for an output format (a recorder without a window,
// the Windows build, whose ACM format dialog is not part of its platform):
// the encoder keeps its own output format.
class NoFormatChooser final : public platform::FormatChooser {
public:
    platform::MmResult chooseFormat(platform::FormatChoose&) override { return platform::ACMERR_CANCELED; }
};

}  // namespace sonivell
