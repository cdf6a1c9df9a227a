// Linked into every test program built for Windows. A pipe to ctest makes
// the C runtime buffer stdout: a program that crashes or aborts would take
// everything it printed with it, and the failure would show no line at all.
// So output goes out at once, and a crash or a terminate says what it was.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

LONG WINAPI sayUnhandled(EXCEPTION_POINTERS* info) {
    std::fprintf(stderr, "test program: unhandled exception 0x%08lx at %p\n",
                 static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                 info->ExceptionRecord->ExceptionAddress);
    std::fflush(stderr);
    return EXCEPTION_EXECUTE_HANDLER;
}

struct UnbufferedOutput {
    UnbufferedOutput() {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        std::setvbuf(stderr, nullptr, _IONBF, 0);
        SetUnhandledExceptionFilter(sayUnhandled);
        std::set_terminate([] {
            std::fputs("test program: std::terminate (an exception nobody caught)\n", stderr);
            std::abort();
        });
    }
};

const UnbufferedOutput unbufferedOutput;

}  // namespace
