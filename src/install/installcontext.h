#pragma once
// What the install procedures take from the running program: who shows their messages and in
// which style, the operating-system kind, the program's own path, and the two things only the
// application can do (release the single-instance guard, end its message loop).
#include <cstdint>
#include <functional>
#include <string>

namespace frontend {
class FrontEnd;
}

namespace install {

// The compact main window shows skinned messages; the operations window shows system message
// boxes with captions of its own.
enum class WindowVariant { MainWindow, OperationsWindow };

// Whole seconds of the clock, for WaitSeconds; tests give their own.
using SecondsClock = std::function<long()>;

struct InstallContext {
    frontend::FrontEnd* ui = nullptr;
    WindowVariant variant = WindowVariant::MainWindow;
    std::uint8_t osKind = 5;
    // The running program's full path in canonical long form (the program-path buffer).
    std::string programPath;
    // Releases the single-instance guard, so that a program started next is the first one.
    std::function<void()> releaseInstanceGuard;
    // Ends the running program's message loop (the quit message).
    std::function<void()> postQuit;
    // Empty: the system clock.
    SecondsClock clock;
};

} // namespace install
