/*
 * Keeps one parentless single-shot QTimer per owner and id in a map: start creates it on first use
 * and reuses it afterwards, kill only stops it, and killAll and the destructor delete it.
 */
#include "opswindow/dialogclock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace opswindow {

QtDialogClock::~QtDialogClock() {
    for (auto& [key, timer] : timers_) {
        delete timer;
    }
}

void QtDialogClock::start(const void* owner, int id, int ms, std::function<void()> fire) {
    QTimer*& timer = timers_[{owner, id}];
    if (timer == nullptr) {
        timer = new QTimer;
        timer->setSingleShot(true);
    }
    // Dropping the earlier connection makes the newest callback the only one to run.
    timer->disconnect();
    QObject::connect(timer, &QTimer::timeout, [fire = std::move(fire)] { fire(); });
    timer->start(ms);
}

void QtDialogClock::kill(const void* owner, int id) {
    auto it = timers_.find({owner, id});
    if (it != timers_.end()) {
        it->second->stop();
    }
}

int QtDialogClock::pending(const void* owner, int id) const {
    auto it = timers_.find({owner, id});
    // A killed timer keeps its map entry but is inactive, so it counts as not running.
    if (it == timers_.end() || !it->second->isActive()) {
        return -1;
    }
    return it->second->interval();
}

void QtDialogClock::killAll(const void* owner) {
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->first.first == owner) {
            delete it->second;
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
}

void QtDialogClock::wait(int ms) {
    // Paint and timer events go on; clicks and keys wait in the queue until the wait is over.
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        QEventLoop idle;
        // Each pass sleeps at most 50 ms and at least 1, so the deadline is checked often without
        // spinning.
        QTimer::singleShot(std::min<qint64>(50, std::max<qint64>(1, deadline.remainingTime())),
                           &idle, &QEventLoop::quit);
        idle.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

} // namespace opswindow
