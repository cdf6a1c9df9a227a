#pragma once

// What assistive technology (AT-SPI on Linux) sees of the window beyond
// Qt's own: the sliders' values as levels (the threshold in dBFS, the
// volume in percent) that it can also set, the meter as an indicator with
// its reading, and the status line as a status bar. Installed once per
// program, before the window is made.
namespace sonivell::qt {

void InstallFormAccessibility();

}  // namespace sonivell::qt
