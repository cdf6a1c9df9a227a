#pragma once

#include <QString>

#include "platform/SkinFramework.h"

namespace sonivell::platform::linux_ {

// The skin component: a skin file is a Qt style sheet. ApplyWindow gives it
// to the window (when bit 0 of the options is set) and, with
// AutoApplyNewWindows, to the whole application, so dialogs and message
// boxes opened later wear it too. Windows belong to one thread in Qt, so
// AutoApplyNewThreads has nothing more to do.
class QtSkinFramework final : public SkinFramework {
public:
    // Throws std::runtime_error when the file cannot be read, is no regular
    // file (never waiting on a FIFO or device) or is larger than 1 MiB.
    void LoadSkin(const std::string& path, const std::string& section) override;
    std::int32_t ApplyOptions() const override { return options_; }
    void setApplyOptions(std::int32_t options) override { options_ = options; }
    void setAutoApplyNewWindows(bool on) override { autoApplyNewWindows_ = on; }
    void setAutoApplyNewThreads(bool on) override { autoApplyNewThreads_ = on; }
    // Throws std::runtime_error for a handle that names no window.
    void ApplyWindow(Hwnd window) override;

    [[nodiscard]] const QString& styleSheet() const { return styleSheet_; }
    [[nodiscard]] bool autoApplyNewThreads() const { return autoApplyNewThreads_; }

private:
    QString styleSheet_;
    std::int32_t options_ = 0;
    bool autoApplyNewWindows_ = false;
    bool autoApplyNewThreads_ = false;
};

}  // namespace sonivell::platform::linux_
