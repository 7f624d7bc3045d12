#pragma once
// The main window's front-end: the program's pop-up dialogs and the worker-thread runs of the
// skin, with the notices of a run (busy, watcher, state read back, no response) delivered to
// the window's behaviour on the window's own thread.
#include "skin/qtfrontend.h"

namespace shell {

class MainWindowCore;

class WindowFrontEnd : public skin::QtFrontEnd {
public:
    explicit WindowFrontEnd(QWidget* owner) : QtFrontEnd(owner) {}
    void setCore(MainWindowCore* core) { core_ = core; }

    void operationBusy(bool busy) override;
    void watcherRunning(bool running) override;
    void driveStateChanged(bool capacityToo) override;
    void driveNoResponse(int step) override;

private:
    MainWindowCore* core_ = nullptr;
};

} // namespace shell
