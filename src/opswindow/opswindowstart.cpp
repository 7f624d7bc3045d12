#include "opswindow/opswindowstart.h"

#include <memory>

#include <QApplication>

#include "device/drivecontext.h"
#include "operations/operationstate.h"
#include "opswindow/dialogclock.h"
#include "opswindow/operationsdialog.h"

namespace opswindow {

int runOperationsDialog(int& argc, char** argv, const OperationsDialogStart& start) {
    std::unique_ptr<QApplication> ownApplication;
    if (QApplication::instance() == nullptr) {
        ownApplication = std::make_unique<QApplication>(argc, argv);
    }
    // The program lives in the dialog; hiding it into the notification area does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    device::DriveContext drive;
    drive.transportKind = device::kTransportAspi;
    operations::OperationState state(operations::Variant::OperationsDialog);
    QtDialogClock clock;
    DialogSetup setup;
    setup.drive = &drive;
    setup.state = &state;
    setup.clock = &clock;
    setup.install = start.install;
    setup.hiddenStart = start.hiddenStart;
    setup.relaunched = start.relaunched;
    OperationsDialog dialog(std::move(setup));
    // Runs until the menu's Exit; hiding into the notification area does not end the run.
    dialog.exec();
    device::CloseDevice(drive);
    return 0;
}

} // namespace opswindow
