#pragma once

#include <QApplication>

#include "support/QtTestApp.h"

namespace sonivell::test {

// One QApplication for the whole test run (needs Qt6::Widgets), on the
// offscreen platform unless the runner chose one: ctest may not pass the
// environment on.
inline void ensureGuiApplication() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (QApplication::instance() == nullptr) new QApplication(detail::applicationArgc(), detail::applicationArgv());
}

}  // namespace sonivell::test
