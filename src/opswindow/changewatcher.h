#pragma once
// Watches the target's root folder for created, deleted, renamed or resized files and folders
// on a thread of its own, which only sets flags and asks the window for its timer: quickly
// (100 ms) for the first change after a quiet time, otherwise once per 10 seconds. The window
// reads the flags on its own thread and refreshes the capacity texts inside the watcher's
// critical section.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {
class ChangeNotification;
}

namespace opswindow {

class ChangeWatcher {
public:
    static constexpr int kQuickMs = 100;
    static constexpr int kSlowMs = 10000;
    // A change this long after the watcher last re-armed counts as the first of a new burst.
    static constexpr int kQuietSeconds = 12;

    // `requestTimer` is called on the watcher's thread with the period wanted for timer 1; the
    // window hands it over to its own thread.
    explicit ChangeWatcher(std::function<void(int ms)> requestTimer);
    ~ChangeWatcher();
    ChangeWatcher(const ChangeWatcher&) = delete;
    ChangeWatcher& operator=(const ChangeWatcher&) = delete;

    // Starts watching "X:\" when not running; false when the folder cannot be watched.
    bool start(char letter);
    // Stops when running; no timer is requested after it returns.
    void stop();
    bool running() const { return running_; }

    // The display is to be refreshed at the next timer tick.
    std::atomic<int> refreshRequested{0};
    // A 10-second timer is pending.
    std::atomic<int> slowTimerSet{0};
    // Held by the window around the capacity refresh.
    std::mutex& section() { return section_; }

private:
    void run(std::shared_ptr<platform::ChangeNotification> notification);
    void schedule(bool burst);

    std::function<void(int)> requestTimer_;
    std::shared_ptr<platform::ChangeNotification> notification_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::mutex section_;
};

} // namespace opswindow
