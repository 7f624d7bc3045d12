/*
 * Carries front-end calls from any thread to the thread that built the object and waits for each
 * answer there. The constructor makes a ProgressRelay as context_, so context_'s thread is the
 * user-interface thread, and onUiThread compares the current thread against it. invoke runs a call
 * directly on that thread; from any other thread it queues the call on context_ and blocks until
 * the call returns. Because of that wait, lambdas may capture locals and arguments by reference.
 * Progress is the one exception: it is queued without waiting, and only the newest report still
 * queued is delivered.
 */
#include "skin/uithreadfrontend.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <mutex>
#include <optional>

namespace skin {

namespace {

// Progress reports come often (one per chunk of sectors written); they are not waited for, and
// only the latest one still waiting is delivered, so a fast writer never floods the event loop.
class ProgressRelay : public QObject {
public:
    explicit ProgressRelay(frontend::FrontEnd& target) : target_(target) {}

    // Suppose reports A, B and C arrive before the event loop runs. A finds nothing pending and
    // queues a delivery. B and C only overwrite the pending report. The one delivery then passes C
    // alone.
    void post(const frontend::Progress& report) {
        {
            std::lock_guard lock(mutex_);
            const bool waiting = pending_.has_value();
            pending_ = report;
            if (waiting) {
                return;
            }
        }
        QMetaObject::invokeMethod(
            this, [this] { deliver(); }, Qt::QueuedConnection);
    }

private:
    // The swap empties pending_ under the lock, so the next post queues a fresh delivery. The
    // target is called after the lock is released, so a worker posting meanwhile does not wait on
    // the user-interface code.
    void deliver() {
        std::optional<frontend::Progress> report;
        {
            std::lock_guard lock(mutex_);
            report.swap(pending_);
        }
        if (report) {
            target_.progress(*report);
        }
    }

    frontend::FrontEnd& target_;
    std::mutex mutex_;
    std::optional<frontend::Progress> pending_;
};

} // namespace

UiThreadFrontEnd::UiThreadFrontEnd(frontend::FrontEnd& target)
    : target_(target), context_(std::make_unique<ProgressRelay>(target)) {}

UiThreadFrontEnd::~UiThreadFrontEnd() = default;

bool UiThreadFrontEnd::onUiThread() const {
    return QThread::currentThread() == context_->thread();
}

void UiThreadFrontEnd::invoke(const std::function<void()>& call) {
    if (onUiThread()) {
        call();
        return;
    }
    // The calling thread waits until the call has run, which needs the user-interface thread's
    // event loop to be processing events.
    QMetaObject::invokeMethod(context_.get(), call, Qt::BlockingQueuedConnection);
}

int UiThreadFrontEnd::showMessage(const frontend::SkinnedMessage& message) {
    // The IDCANCEL default only stands until the target's answer is written over it from inside
    // the call.
    int answer = frontend::IDCANCEL;
    invoke([&] { answer = target_.showMessage(message); });
    return answer;
}

int UiThreadFrontEnd::messageBox(const frontend::SystemMessage& message) {
    int answer = frontend::IDCANCEL;
    invoke([&] { answer = target_.messageBox(message); });
    return answer;
}

void UiThreadFrontEnd::progress(const frontend::Progress& report) {
    if (onUiThread()) {
        target_.progress(report);
        return;
    }
    // The cast holds because the constructor always makes context_ as a ProgressRelay.
    static_cast<ProgressRelay*>(context_.get())->post(report);
}

bool UiThreadFrontEnd::askLogin(frontend::LoginForm& form,
                                const frontend::FormCheck<frontend::LoginForm>& accept) {
    // The check runs on the user-interface thread with the form: the messages it shows are
    // dialogs of that thread too.
    bool given = false;
    // form is captured by reference, so what the user enters lands in the caller's form.
    invoke([&] { given = target_.askLogin(form, accept); });
    return given;
}

bool UiThreadFrontEnd::askChangePassword(
    frontend::ChangePasswordForm& form,
    const frontend::FormCheck<frontend::ChangePasswordForm>& accept) {
    bool given = false;
    invoke([&] { given = target_.askChangePassword(form, accept); });
    return given;
}

bool UiThreadFrontEnd::askSizes(frontend::SizingForm& form,
                                const frontend::FormCheck<frontend::SizingForm>& accept) {
    bool given = false;
    invoke([&] { given = target_.askSizes(form, accept); });
    return given;
}

void UiThreadFrontEnd::showTextDialog(const std::string& caption, const std::string& text) {
    invoke([&] { target_.showTextDialog(caption, text); });
}

bool UiThreadFrontEnd::acceptFreeDosLicence() {
    bool accepted = false;
    invoke([&] { accepted = target_.acceptFreeDosLicence(); });
    return accepted;
}

bool UiThreadFrontEnd::browseForFolder(const std::string& title, std::string& folder) {
    bool chosen = false;
    // folder is passed by reference, so the chosen folder is written into the caller's string.
    invoke([&] { chosen = target_.browseForFolder(title, folder); });
    return chosen;
}

frontend::PanelValues UiThreadFrontEnd::panelValues() {
    frontend::PanelValues values;
    invoke([&] { values = target_.panelValues(); });
    return values;
}

void UiThreadFrontEnd::showInformation(const std::string& text) {
    invoke([&] { target_.showInformation(text); });
}

void UiThreadFrontEnd::operationBusy(bool busy) {
    invoke([&] { target_.operationBusy(busy); });
}

void UiThreadFrontEnd::watcherRunning(bool running) {
    invoke([&] { target_.watcherRunning(running); });
}

void UiThreadFrontEnd::closeOperationPanel() {
    invoke([&] { target_.closeOperationPanel(); });
}

void UiThreadFrontEnd::driveStateChanged(bool capacityToo) {
    invoke([&] { target_.driveStateChanged(capacityToo); });
}

void UiThreadFrontEnd::driveNoResponse(int step) {
    invoke([&] { target_.driveNoResponse(step); });
}

} // namespace skin
