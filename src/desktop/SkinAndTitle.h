#pragma once

#include <string>

#include "common/AppTitle.h"
#include "platform/FileSystem.h"
#include "platform/SkinFramework.h"
#include "platform/SkinnableWindow.h"

// Start-up helpers of the main window.
namespace sonivell::Main {

// The skin file, relative to the program's folder.
inline constexpr const char* kSkinFile = "x/o.cjs";
// The longest application title.
inline constexpr std::size_t kAppTitleLimit = 40;

// When the skin file is beside the program: gives the window and its option
// buttons, check boxes, frames and labels the button-face colour and has the
// skin component load the file and apply it to the window. Without the file
// nothing changes and the component is not called. Failures of the window or
// the component propagate to the caller.
void ApplySkin(platform::SkinnableWindow& window, platform::SkinFramework& SkinFramework1,
               const platform::FileSystem& files);

// The application title for a product title: cut at the last space (at
// least once) until it is 40 characters or shorter. A title without a space
// is kept; one still too long when no space is left is cut to 40 characters.
[[nodiscard]] std::string AppTitleFor(const std::string& productTitle);
// Sets the application title, the caption of message boxes that name none.
void SetAppTitle(AppTitle& title, const std::string& productTitle);

}  // namespace sonivell::Main
