#pragma once

#include <QCoreApplication>
#include <cerrno>

namespace sonivell::test {

namespace detail {

// The command line of the test program's one application object: Qt keeps
// argc and argv, so they live as long as the program.
inline int& applicationArgc() {
    static int argc = 1;
    return argc;
}

inline char** applicationArgv() {
    static char* argv[] = {program_invocation_short_name, nullptr};
    return argv;
}

}  // namespace detail

// One QCoreApplication for the whole test run (needs Qt6::Core): made on the
// first call, kept until the program ends, since Qt allows one per process.
inline void ensureCoreApplication() {
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(detail::applicationArgc(), detail::applicationArgv());
}

}  // namespace sonivell::test
