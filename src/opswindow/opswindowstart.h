#pragma once
// Runs the operations dialog as the program's main window until its Exit.
#include "install/installcontext.h"

namespace opswindow {

struct OperationsDialogStart {
    install::InstallContext install; // program path, quit; its front-end is the dialog's
    bool hiddenStart = false;        // start hidden in the notification area
    bool relaunched = false;         // the program runs as a copy it started itself
};

// Needs no Qt application to exist (it makes one when there is none). Returns the exit code.
int runOperationsDialog(int& argc, char** argv, const OperationsDialogStart& start);

} // namespace opswindow
