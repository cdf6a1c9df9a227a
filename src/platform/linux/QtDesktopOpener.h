#pragma once

#include "platform/DesktopOpener.h"

namespace sonivell::platform::linux_ {

// Through QDesktopServices: xdg-open, or the desktop portal where the
// program runs in a sandbox.
class QtDesktopOpener final : public DesktopOpener {
public:
    bool openFile(const std::string& path) override;
    bool openFolder(const std::string& path) override;
};

}  // namespace sonivell::platform::linux_
