#pragma once
// The front-end of the windows: the layers below talk to the user through it, and it answers
// with the program's pop-up dialogs.
//
// - showMessage: the skinned message dialog (one or two buttons), its two-text variant, the
//   picture message, the self-closing notice, or the text dialog in agreement mode, as the
//   message asks;
// - messageBox: the system-style message box with its caption, icon and buttons;
// - askLogin, askChangePassword, askSizes: the three skinned forms; each stays open while the
//   check given with it refuses what was typed;
// - showTextDialog: the text dialog with only an OK button (drive information);
// - acceptFreeDosLicence: the skinned GPL dialog; browseForFolder: the desktop's folder chooser;
// - progress: the progress panel of a run (see runOperation).
// The window hooks (panelValues, showInformation, operationBusy, watcherRunning,
// closeOperationPanel, driveStateChanged, driveNoResponse) belong to the window: MainWindow and
// OperationsDialog derive from this class and override them.
//
// Threads. A drive run may take long (a secure erase 10 to 15 minutes), and the windows must
// keep painting and never look hung. So a window starts every run through runOperation(): the
// work runs on a worker thread and receives threadSafe(), which carries each call back to the
// user-interface thread and waits for its answer there (dialogs are always shown by the
// user-interface thread). Meanwhile the user-interface thread keeps its event loop running:
// windows repaint, a progress panel shows the step, the elapsed time and the estimate, and user
// input to the windows that existed when the run began is held off until it ends (dialogs the
// run opens take input as usual). Objects that keep a FrontEnd& for their lifetime
// (OperationRunner, OperationRequests, InstallContext) are given threadSafe() when they are
// made; called on the user-interface thread it goes straight through.
//
//     skin::QtFrontEnd& ui = ...;                 // the window's front-end
//     operations::OperationRequests requests(runner, drive, state, ui.threadSafe());
//     int result = ui.runOperation([&](frontend::FrontEnd&) { return requests.login(); });
//
// Every member is for the user-interface thread except the FrontEnd calls of threadSafe().
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "frontend/frontend.h"

namespace skin {

class OperationRun;
class UiThreadFrontEnd;

class QtFrontEnd : public frontend::FrontEnd {
public:
    // runOperation's answer when a run is already going on (nothing ran).
    static constexpr int kRunRefused = 1;

    // `owner` is the window the dialogs are centred on and made modal to; may be null.
    explicit QtFrontEnd(QWidget* owner = nullptr);
    ~QtFrontEnd() override;
    QtFrontEnd(const QtFrontEnd&) = delete;
    QtFrontEnd& operator=(const QtFrontEnd&) = delete;

    QWidget* owner() const { return owner_; }
    void setOwner(QWidget* owner) { owner_ = owner; }

    // Runs `work` on a worker thread and returns its result, keeping the user-interface thread's
    // event loop running meanwhile (see above). `work` is given threadSafe(). Not re-entrant: a
    // call while a run is going on returns kRunRefused at once.
    int runOperation(const std::function<int(frontend::FrontEnd&)>& work);
    // True from the start to the end of a run (timers that touch the drive wait for the end).
    bool running() const { return running_; }
    // This front-end, callable from any thread.
    frontend::FrontEnd& threadSafe();
    // How long a run goes before the progress panel appears (default 400 ms), so that short
    // runs do not flash it.
    void setProgressDelay(int milliseconds) { progressDelayMs_ = milliseconds; }
    // The panel of the run going on, if it is shown; null otherwise.
    QWidget* progressPanel() const;

    int showMessage(const frontend::SkinnedMessage& message) override;
    int messageBox(const frontend::SystemMessage& message) override;
    void progress(const frontend::Progress& report) override;
    bool askLogin(frontend::LoginForm& form,
                  const frontend::FormCheck<frontend::LoginForm>& accept) override;
    bool
    askChangePassword(frontend::ChangePasswordForm& form,
                      const frontend::FormCheck<frontend::ChangePasswordForm>& accept) override;
    bool askSizes(frontend::SizingForm& form,
                  const frontend::FormCheck<frontend::SizingForm>& accept) override;
    void showTextDialog(const std::string& caption, const std::string& text) override;
    bool acceptFreeDosLicence() override;
    bool browseForFolder(const std::string& title, std::string& folder) override;

protected:
    // The parent of a dialog shown now: the modal dialog on top (a form whose check asks a
    // question), else the owner.
    QWidget* dialogParent() const;

private:
    QPointer<QWidget> owner_;
    std::unique_ptr<UiThreadFrontEnd> threadSafe_;
    OperationRun* run_ = nullptr; // the run going on
    bool running_ = false;
    int progressDelayMs_ = 400;
};

} // namespace skin
