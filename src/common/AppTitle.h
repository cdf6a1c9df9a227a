#pragma once

#include <string>

#include "platform/MessageBoxes.h"

namespace sonivell {

// The application title: the caption of every message box that names none.
class AppTitle {
public:
    [[nodiscard]] const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }

private:
    std::string text_ = "Sonivell";
};

// A plain message: the text, an OK button, no icon, the application title.
inline void showMessage(platform::MessageBoxes& boxes, const AppTitle& title, const std::string& text) {
    boxes.show(text, title.text(), platform::MessageIcon::None);
}

}  // namespace sonivell
