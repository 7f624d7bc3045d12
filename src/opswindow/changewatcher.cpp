/*
 * Runs one blocking wait loop per watched drive. start opens the notification and gives the thread
 * its own shared copy, run turns each signal into a schedule call, and stop cancels the
 * notification and joins the thread, so no timer is requested after stop returns.
 */
#include "opswindow/changewatcher.h"

#include <chrono>
#include <string>

#include "platform/fileapiwatch.h"

namespace opswindow {

ChangeWatcher::ChangeWatcher(std::function<void(int ms)> requestTimer)
    : requestTimer_(std::move(requestTimer)) {}

ChangeWatcher::~ChangeWatcher() {
    stop();
}

bool ChangeWatcher::start(char letter) {
    if (running_) {
        return true;
    }
    const std::string root = std::string(1, letter) + ":\\";
    std::unique_ptr<platform::ChangeNotification> handle = platform::findFirstChangeNotification(
        root, true,
        platform::FILE_NOTIFY_CHANGE_FILE_NAME | platform::FILE_NOTIFY_CHANGE_DIR_NAME |
            platform::FILE_NOTIFY_CHANGE_SIZE);
    if (!handle) {
        return false;
    }
    notification_ = std::move(handle);
    running_ = true;
    thread_ = std::thread([this, notification = notification_] { run(notification); });
    return true;
}

void ChangeWatcher::stop() {
    if (!running_) {
        return;
    }
    // Cleared before the cancel, so a signal still being handled reaches schedule and returns
    // without asking for a timer.
    running_ = false;
    refreshRequested = 0;
    // The thread is woken through its notification and ends by itself; waiting for it means no
    // refresh can be scheduled once stop() has returned.
    notification_->cancel();
    if (thread_.joinable()) {
        thread_.join();
    }
    notification_.reset();
}

void ChangeWatcher::schedule(bool burst) {
    if (!running_) {
        return;
    }
    refreshRequested = 1;
    if (burst) {
        requestTimer_(kQuickMs);
    } else if (slowTimerSet == 0) {
        slowTimerSet = 1;
        requestTimer_(kSlowMs);
    }
}

void ChangeWatcher::run(std::shared_ptr<platform::ChangeNotification> notification) {
    using Clock = std::chrono::steady_clock;
    if (notification->wait(-1) != platform::WaitResult::Signaled) {
        return;
    }
    schedule(true);
    for (;;) {
        if (!notification->next()) {
            return;
        }
        const Clock::time_point armed = Clock::now();
        if (notification->wait(-1) != platform::WaitResult::Signaled) {
            return;
        }
        // Timed from the re-arm: a change 12 s or more after it counts as quiet and asks for 100
        // ms, while a sooner one joins the slow schedule.
        const bool quiet = Clock::now() - armed >= std::chrono::seconds(kQuietSeconds);
        schedule(quiet);
    }
}

} // namespace opswindow
