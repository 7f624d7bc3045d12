#include "shell/mainwindowrun.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "shell/instancelistener.h"
#include "shell/mainwindow.h"

namespace shell {

bool displayAvailable() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != 0) {
            return true;
        }
    }
    return false;
}

int runMainWindow(ShellApp& app, const StartupResult& result, frontend::FrontEnd& startupUi) {
    if (!QApplication::instance() && !displayAvailable()) {
        std::fprintf(stderr, "Zentrik needs a desktop to show its window, and no display was "
                             "found; zentrikctl works without one.\n");
        return 1;
    }
    static int argc = 1;
    static char name[] = "zentrik";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QApplication> owned;
    if (!QApplication::instance()) {
        owned = std::make_unique<QApplication>(argc, argv);
    }
    // The window hides into the notification area; only Exit ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    InstanceListener::dropQueued();

    MainWindowOptions options;
    options.silent = result.values.silent;
    options.relaunched = result.values.relaunched;
    options.programPath = app.programPath();
    // The install procedures of the menu show their messages with the window's dialogs.
    options.installContext = app.installContext(startupUi);
    options.installContext.ui = nullptr;
    options.installContext.postQuit = [] { QCoreApplication::quit(); };
    MainWindow window(options);

    // Another start of the program brings the window back.
    InstanceListener instances(window, app.instanceMessage());
    if (!options.silent) {
        window.show();
    }
    QApplication::exec();
    return 0;
}

} // namespace shell
