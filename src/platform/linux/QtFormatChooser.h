#pragma once

#include "platform/FormatChooser.h"

namespace sonivell::platform::linux_ {

// A modal Qt dialog that lists the formats the conversion service offers
// (only those the given format converts to, when asked so) and returns the
// one the user picks.
class QtFormatChooser final : public FormatChooser {
public:
    // streams: not owned; asked which formats it can convert to.
    explicit QtFormatChooser(ConversionStreams& streams) : streams_(streams) {}

    MmResult chooseFormat(FormatChoose& choose) override;

private:
    ConversionStreams& streams_;
};

}  // namespace sonivell::platform::linux_
