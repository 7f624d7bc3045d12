// zentrik: start-up of the program, then the main window it chooses.
#include <cstdio>

#include "platform/commandline.h"
#include "platform/drivemap.h"
#include "shell/consolefrontend.h"
#include "shell/mainwindowrun.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    platform::setProcessArguments(argc, argv);
    // Drive letters come from the prefix's drive map, as for zentrikctl.
    platform::installDriveMap();
    shell::ShellApp app(platform::getCommandLine());
    shell::ConsoleFrontEnd ui(stdin, stdout);
    shell::StartupResult result = app.Startup(ui);
    switch (result.outcome) {
    case shell::StartupOutcome::OperationsDialog:
        std::printf("Zentrik would open the operations dialog now (program %s).\n",
                    app.programPath().c_str());
        break;
    case shell::StartupOutcome::MainWindow:
        return shell::runMainWindow(app, result, ui);
    case shell::StartupOutcome::SecondInstance:
        std::printf("Zentrik is already running; it has been brought forward.\n");
        break;
    default:
        break;
    }
    return result.outcome == shell::StartupOutcome::Unsupported ? 1 : 0;
}
