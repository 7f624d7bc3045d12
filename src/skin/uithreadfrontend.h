#pragma once
// A front-end that may be called from any thread: every call is carried to the user-interface
// thread and answered by the target front-end there, the calling thread waiting for the answer.
// Calls made on the user-interface thread go straight through.
//
// The objects that talk to the user during a drive run (OperationRunner, OperationRequests and
// the install procedures) are given this one, so the run can go on a worker thread while the
// windows they talk through stay on the user-interface thread.
#include <functional>
#include <memory>

#include "frontend/frontend.h"

class QObject;

namespace skin {

class UiThreadFrontEnd : public frontend::FrontEnd {
public:
    // Must be made on the user-interface thread (the thread whose event loop answers the calls).
    explicit UiThreadFrontEnd(frontend::FrontEnd& target);
    ~UiThreadFrontEnd() override;
    UiThreadFrontEnd(const UiThreadFrontEnd&) = delete;
    UiThreadFrontEnd& operator=(const UiThreadFrontEnd&) = delete;

    frontend::FrontEnd& target() { return target_; }
    // True on the thread the calls are carried to.
    bool onUiThread() const;
    // Runs `call` on the user-interface thread and waits for it to end.
    void invoke(const std::function<void()>& call);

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
    frontend::PanelValues panelValues() override;
    void showInformation(const std::string& text) override;
    void operationBusy(bool busy) override;
    void watcherRunning(bool running) override;
    void closeOperationPanel() override;
    void driveStateChanged(bool capacityToo) override;
    void driveNoResponse(int step) override;

private:
    frontend::FrontEnd& target_;
    // Lives on the user-interface thread; queued calls are delivered through it.
    std::unique_ptr<QObject> context_;
};

} // namespace skin
