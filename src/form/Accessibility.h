#pragma once

#include <array>
#include <string>
#include <string_view>

// What a face tells assistive technology and the keyboard about Form1's
// controls, the same under every face: which caption names which control,
// the access key (Alt+letter) that moves the focus there, and the names of
// the controls that have no caption of their own.
namespace sonivell::form {

// A caption that names another control: a label (its buddy) or a frame's
// title (the frame's control). The key is a letter of the caption's words.
struct NamingCaption {
    std::string_view caption;  // the label's or frame's object name
    std::string_view control;  // the control it names and focuses
    char key;
};

inline constexpr std::array<NamingCaption, 7> kNamingCaptions{{
    {"lblDev", "cboDev", 'D'},
    {"lblLine", "cboRecLine", 'L'},
    {"lblVol", "sldVol", 'V'},
    {"Frame1", "Slider2", 'T'},
    {"lblPreRoll", "spnPreRoll", 'P'},
    {"Frame3", "Text1", 'R'},
    {"lblFormat", "cboFormat", 'F'},
}};

// Controls whose caption says nothing to a listener, or that have none.
struct OwnName {
    std::string_view control;
    std::string_view name;
};

inline constexpr std::array<OwnName, 2> kOwnNames{{
    {"PushButton9", "Browse for folder"},
    {"ProgressBar1", "Input level"},
}};

// The caption with its access key marked the way both toolkits write it
// ("&Device:"): the first occurrence of the letter, either case, gets the
// mark; a caption without it stays as it is. Ampersands of the caption
// itself are doubled.
[[nodiscard]] std::string WithAccessKey(std::string_view caption, char key);

// A caption as a control's name: without the access key's mark, the
// spaces around it and a closing colon (" Volume:" -> "Volume").
[[nodiscard]] std::string NameFromCaption(std::string_view caption);

}  // namespace sonivell::form
