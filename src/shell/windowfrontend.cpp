/*
 * Passes each run notice to the window's behaviour object once setCore has given one; while it is
 * null, notices are dropped.
 */
#include "shell/windowfrontend.h"

#include "shell/mainwindowcore.h"

namespace shell {

void WindowFrontEnd::operationBusy(bool busy) {
    if (core_) {
        core_->operationBusy(busy);
    }
}

void WindowFrontEnd::watcherRunning(bool running) {
    if (core_) {
        core_->watcherRunning(running);
    }
}

void WindowFrontEnd::driveStateChanged(bool capacityToo) {
    if (core_) {
        core_->driveStateChanged(capacityToo);
    }
}

void WindowFrontEnd::driveNoResponse(int step) {
    if (core_) {
        core_->driveNoResponse(step);
    }
}

} // namespace shell
