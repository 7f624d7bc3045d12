#pragma once
// Start-up: decides, before any window exists, whether this process may run, whether it is the
// only running copy, what the installation decisions are, and which main window it opens.
#include <cstdint>
#include <string>

#include "install/installcontext.h"
#include "shell/commandlinecleaning.h"
#include "shell/instanceguard.h"

namespace frontend {
class FrontEnd;
}

namespace shell {

enum class StartupOutcome {
    Unsupported,        // message 511 shown
    SecondInstance,     // the first instance was told; this one ends
    DamagedSettings,    // a settings hive cannot be read: said, and this one ends
    EndedByDecisions,   // agreement declined, or a copy of the program was started
    RegistrationSwitch, // "RegServer" or "UnregServer": nothing more to do
    Embedding,          // started for embedding or automation: no window
    OperationsDialog,   // the tabbed operations dialog (98 and Me)
    MainWindow,         // the compact main window
};

struct StartupResult {
    StartupOutcome outcome = StartupOutcome::Unsupported;
    std::uint8_t osKind = 0;
    StartupValues values;
    // A copy of the program was started (relaunch or installed copy) and this one is to end.
    bool quitPosted = false;
};

// The application: its instance guard is opened when it is made, before start-up runs.
class ShellApp {
public:
    // Opens the guard with `commandLine` (the process's command line).
    explicit ShellApp(const std::string& commandLine);

    // Runs start-up up to the choice of the main window; `ui` shows its messages.
    StartupResult Startup(frontend::FrontEnd& ui);

    InstanceGuard& guard() { return guard_; }
    std::uint32_t instanceMessage() const { return instanceMessage_; }
    // The program-path buffer used by install, uninstall and Exit.
    const std::string& programPath() const { return programPath_; }
    // The context the menu commands run in, once start-up has chosen a window.
    install::InstallContext installContext(frontend::FrontEnd& ui);

private:
    InstanceGuard guard_;
    std::uint32_t instanceMessage_ = 0;
    std::string commandLine_;
    std::string programPath_;
    std::uint8_t osKind_ = 0;
    bool quitPosted_ = false;
};

} // namespace shell
