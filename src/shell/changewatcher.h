#pragma once
// The change watcher of the target drive: a thread that waits on the change notification of
// the drive's root folder (files and folders created, deleted, renamed, resized, by any
// program) and asks the window for a display refresh. A burst of changes gives one refresh
// 0.1 s after its first change and then at most one every 10 s; a change after 12 quiet
// seconds is answered quickly again. The thread only sets the three flags and requests the
// window's timer; everything that touches the drive runs in the window's timer handler.
#include <atomic>
#include <functional>
#include <memory>

namespace shell {

inline constexpr int kQuickRefreshMs = 100;
inline constexpr int kSlowRefreshMs = 10000;
inline constexpr long kQuietSeconds = 12;

class ChangeWatcher {
public:
    // Asks the window to (re)start its timer 1 with this period. Called from the watcher's
    // thread; the window carries the request over to its own thread.
    using TimerRequest = std::function<void(int periodMs)>;
    // Whole seconds; tests give their own.
    using Clock = std::function<long()>;

    explicit ChangeWatcher(TimerRequest request, Clock clock = {});
    ~ChangeWatcher();
    ChangeWatcher(const ChangeWatcher&) = delete;
    ChangeWatcher& operator=(const ChangeWatcher&) = delete;

    // Watches "X:\" of the drive letter. False (and not running) when the thread cannot be
    // started. A running watcher is stopped instead, as a second start is never meant.
    bool start(char letter);
    // Ends the watch without waiting for the thread; no refresh is requested after it returns.
    void stop();
    bool running() const { return running_; }
    // The drive letter watched; 0 when not running.
    char letter() const { return running_ ? letter_ : 0; }

    // The next change is to be answered quickly.
    std::atomic<int> changeBurst{0};
    // A 10-second timer is already pending.
    std::atomic<int> slowTimerSet{0};
    // The display is to be refreshed at the next tick; also set and cleared by the window.
    std::atomic<int> refreshRequested{0};

    // What the thread does on a change; also how the window's tests feed changes in.
    void schedule();

private:
    struct Shared;
    static void threadMain(std::shared_ptr<Shared> shared, ChangeWatcher* owner, char letter);

    TimerRequest request_;
    Clock clock_;
    std::shared_ptr<Shared> shared_;
    bool running_ = false;
    char letter_ = 0;
};

} // namespace shell
