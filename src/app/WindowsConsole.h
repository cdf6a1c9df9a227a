#pragma once

#include <string>

namespace sonivell {

// Where a Windows program without a console of its own (the window program,
// a GUI-subsystem exe) writes what a command-line user must read: the
// standard handles when they lead somewhere (a pipe, a file, a console given
// to it), else the console of the command prompt that started it
// (AttachConsole(ATTACH_PARENT_PROCESS)). Started from the desktop there is
// none, and the text goes nowhere.
class WindowsConsole {
public:
    WindowsConsole();
    ~WindowsConsole();
    WindowsConsole(const WindowsConsole&) = delete;
    WindowsConsole& operator=(const WindowsConsole&) = delete;

    // Whether the program runs in a console (Ctrl-C and the console's close
    // box reach it).
    [[nodiscard]] bool attached() const { return attached_; }
    void out(const std::string& text) const;
    void err(const std::string& text) const;

private:
    bool attached_ = false;
};

}  // namespace sonivell
