// zentrik: start-up of the program. Its questions (the agreement on a first run, the install
// question, the update and unsupported-system messages) are the program's pop-up dialogs.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "opswindow/opswindowstart.h"
#include "platform/commandline.h"
#include "platform/drivemap.h"
#include "platform/standardstreams.h"
#include "shell/mainwindowrun.h"
#include "shell/startup.h"
#include "skin/qtfrontend.h"

namespace {

const char kUsage[] =
    "Usage: zentrik [--silent | /silent] [-L -S /install [/silent]] [/remove X]\n"
    "\n"
    "Zentrik, the companion program of the Velmo Drive: its window shows the drives plugged in\n"
    "and runs log in and off, password, write-protect, zone layout, format, boot disk, factory\n"
    "default and eject. Only one copy runs; a second start brings the first one's window back.\n"
    "\n"
    "  --silent, /silent   start hidden in the notification area\n"
    "  -L -S /install      the installer's own start from the temporary folder\n"
    "  /remove X           remove the copy started from drive X: (the uninstaller's call)\n"
    "  /RegServer, /UnregServer  register or unregister, then end\n"
    "  --help, -h          this text\n"
    "\n"
    "Settings, drive letters and emulated drives live under $ZENTRIK_PREFIX\n"
    "(default ~/.local/share/zentrik). For scripting, use zentrikctl.\n";

} // namespace

int main(int argc, char** argv) {
    if (!platform::openStandardStreams()) {
        return 1; // closed standard streams that cannot be given /dev/null: open nothing
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
    }
    // "--silent" is the desktop's spelling of the quiet start, "/silent" the program's own.
    static char quiet[] = "/silent";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--silent") == 0) {
            argv[i] = quiet;
        }
    }
    // The command line as given, before Qt takes its own options out of it.
    platform::setProcessArguments(argc, argv);
    // Drive letters come from the prefix's drive map, as for zentrikctl.
    platform::installDriveMap();
    QApplication application(argc, argv);
    shell::ShellApp app(platform::getCommandLine());
    skin::QtFrontEnd ui;
    shell::StartupResult result = app.Startup(ui);
    switch (result.outcome) {
    // ---- The main window runs here, modally, until the menu's Exit. ----
    case shell::StartupOutcome::OperationsDialog:
        return opswindow::runOperationsDialog(
            argc, argv, {app.installContext(ui), result.values.silent, result.values.relaunched});
    case shell::StartupOutcome::MainWindow:
        return shell::runMainWindow(app, result, ui);
    // ---- End of the main windows. ----
    case shell::StartupOutcome::SecondInstance:
        std::printf("Zentrik is already running; it has been brought forward.\n");
        break;
    default:
        break;
    }
    return result.outcome == shell::StartupOutcome::Unsupported ||
                   result.outcome == shell::StartupOutcome::DamagedSettings
               ? 1
               : 0;
}
