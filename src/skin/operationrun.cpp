#include "skin/operationrun.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QTimer>
#include <atomic>
#include <thread>

#include "skin/progresspanel.h"

namespace skin {

OperationRun::OperationRun(QWidget* owner, int progressDelayMs)
    : owner_(owner), progressDelayMs_(progressDelayMs) {}

OperationRun::~OperationRun() {
    delete panel_;
}

int OperationRun::exec(const std::function<int()>& work) {
    // Input goes on to what the run opens (its questions and forms), not to what was there.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        heldWindows_.emplace_back(window);
    }
    qApp->installEventFilter(this);
    QTimer delay;
    delay.setSingleShot(true);
    QObject::connect(&delay, &QTimer::timeout, this, [this] { showPanel(); });
    delay.start(progressDelayMs_);

    std::atomic<bool> done{false};
    int result = -1;
    std::thread worker([&] {
        result = work();
        done = true;
        // Wakes the loop below.
        QMetaObject::invokeMethod(
            this, [] {}, Qt::QueuedConnection);
    });
    // A plain processing loop rather than a nested QEventLoop: a quit of the application while
    // the run goes on must not leave the worker waiting for an answer no one gives.
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    worker.join();
    qApp->removeEventFilter(this);
    delay.stop();
    delete panel_;
    return result;
}

void OperationRun::report(const frontend::Progress& progress) {
    last_ = progress;
    reported_ = true;
    if (panel_) {
        panel_->setProgress(progress);
    }
}

void OperationRun::showPanel() {
    if (panel_) {
        return;
    }
    panel_ = new ProgressPanel(owner_);
    frontend::Progress first = last_;
    if (!reported_) {
        first.what = "Working with the drive";
    }
    panel_->setProgress(first);
    panel_->show();
    panel_->raise();
}

bool OperationRun::held(QObject* target) const {
    if (!target->isWidgetType()) {
        return false;
    }
    const QWidget* window = static_cast<QWidget*>(target)->window();
    for (const QPointer<QWidget>& heldWindow : heldWindows_) {
        if (heldWindow == window) {
            return true;
        }
    }
    return false;
}

bool OperationRun::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        if (held(watched)) {
            return true;
        }
        break;
    case QEvent::Close:
        // A window closed in the middle of a run would leave the run's owner gone.
        if (held(watched) && static_cast<QWidget*>(watched)->isWindow()) {
            event->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace skin
