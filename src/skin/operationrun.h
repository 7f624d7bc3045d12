#pragma once
// One drive run on a worker thread while the user-interface thread keeps its event loop going:
// the windows repaint, a progress panel appears when the run lasts, and user input to the
// windows that were open when the run began is held off until it ends. QtFrontEnd::runOperation
// is the entry the windows use; this is its machinery.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "frontend/frontend.h"

namespace skin {

class ProgressPanel;

class OperationRun : public QObject {
public:
    // `owner` is the window the progress panel is centred on (may be null).
    OperationRun(QWidget* owner, int progressDelayMs);
    ~OperationRun() override;

    // Runs `work` on a worker thread and returns its result once it has ended; events of the
    // calling (user-interface) thread are processed meanwhile.
    int exec(const std::function<int()>& work);
    // A progress report of the run (user-interface thread).
    void report(const frontend::Progress& progress);
    // The progress panel, once shown.
    ProgressPanel* panel() const { return panel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPanel();
    bool held(QObject* target) const;

    QPointer<QWidget> owner_;
    int progressDelayMs_;
    std::vector<QPointer<QWidget>> heldWindows_;
    QPointer<ProgressPanel> panel_;
    frontend::Progress last_;
    bool reported_ = false;
};

} // namespace skin
