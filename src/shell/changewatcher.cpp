#include "shell/changewatcher.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/fileapiwatch.h"

namespace shell {

// What the thread and the window share for one run of the watcher. The thread keeps it alive
// after the window has let go of it, so stopping never waits for the thread.
struct ChangeWatcher::Shared {
    std::mutex mutex;
    bool stopped = false;
    std::unique_ptr<platform::ChangeNotification> notification;
};

ChangeWatcher::ChangeWatcher(TimerRequest request, Clock clock)
    : request_(std::move(request)), clock_(std::move(clock)) {
    if (!clock_) {
        clock_ = [] {
            return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
        };
    }
}

ChangeWatcher::~ChangeWatcher() {
    stop();
}

bool ChangeWatcher::start(char letter) {
    if (running_) {
        stop();
        return false;
    }
    auto shared = std::make_shared<Shared>();
    try {
        std::thread(threadMain, shared, this, letter).detach();
    } catch (const std::system_error&) {
        return false;
    }
    shared_ = std::move(shared);
    letter_ = letter;
    running_ = true;
    return true;
}

void ChangeWatcher::stop() {
    if (!running_) {
        return;
    }
    running_ = false;
    refreshRequested = 0;
    const std::shared_ptr<Shared> shared = std::move(shared_);
    std::lock_guard lock(shared->mutex);
    shared->stopped = true;
    if (shared->notification) {
        shared->notification->cancel();
    }
}

void ChangeWatcher::schedule() {
    refreshRequested = 1;
    if (changeBurst) {
        request_(kQuickRefreshMs);
    } else if (!slowTimerSet) {
        slowTimerSet = 1;
        request_(kSlowRefreshMs);
    }
}

void ChangeWatcher::threadMain(std::shared_ptr<Shared> shared, ChangeWatcher* owner, char letter) {
    const std::string root = std::string(1, letter) + ":\\";
    auto notification = platform::findFirstChangeNotification(
        root, true,
        platform::FILE_NOTIFY_CHANGE_FILE_NAME | platform::FILE_NOTIFY_CHANGE_DIR_NAME |
            platform::FILE_NOTIFY_CHANGE_SIZE);
    platform::ChangeNotification* watch = notification.get();
    {
        std::lock_guard lock(shared->mutex);
        if (shared->stopped) {
            return;
        }
        if (!watch) {
            // Nothing to wait on: the display is refreshed by device events and actions only.
            return;
        }
        shared->notification = std::move(notification);
    }
    // Runs `step` on the owner unless the watch was stopped meanwhile; false once stopped. The
    // owner lives at least as long as the watch is not stopped, and stop() takes the lock.
    auto whileWatched = [&shared](auto step) {
        std::lock_guard lock(shared->mutex);
        if (shared->stopped) {
            return false;
        }
        step();
        return true;
    };
    if (watch->wait(-1) != platform::WaitResult::Signaled) {
        return;
    }
    if (!whileWatched([owner] {
            owner->changeBurst = 1;
            owner->schedule();
        })) {
        return;
    }
    for (;;) {
        long armed = 0;
        if (!whileWatched([owner, watch, &armed] {
                watch->next();
                armed = owner->clock_();
            })) {
            return;
        }
        if (watch->wait(-1) != platform::WaitResult::Signaled) {
            return;
        }
        if (!whileWatched([owner, armed] {
                if (owner->clock_() - armed >= kQuietSeconds) {
                    owner->changeBurst = 1;
                }
                owner->schedule();
            })) {
            return;
        }
    }
}

} // namespace shell
