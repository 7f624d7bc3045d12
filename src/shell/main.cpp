// zentrik: start-up of the program. Until its windows exist it ends where it would open the
// main window, after saying which one that is.
#include <cstdio>

#include "opswindow/opswindowstart.h"
#include "platform/commandline.h"
#include "platform/drivemap.h"
#include "shell/consolefrontend.h"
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
        return opswindow::runOperationsDialog(
            argc, argv, {app.installContext(ui), result.values.silent, result.values.relaunched});
    case shell::StartupOutcome::MainWindow:
        std::printf("Zentrik would open the main window now%s (program %s).\n",
                    result.values.silent ? ", hidden in the notification area" : "",
                    app.programPath().c_str());
        break;
    case shell::StartupOutcome::SecondInstance:
        std::printf("Zentrik is already running; it has been brought forward.\n");
        break;
    default:
        break;
    }
    return result.outcome == shell::StartupOutcome::Unsupported ? 1 : 0;
}
