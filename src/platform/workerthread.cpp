#include "platform/workerthread.h"

#include <chrono>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

struct Census {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
};

Census& census() {
    // Never destroyed: workers that outlive their callers may still use it at exit.
    static Census* instance = new Census;
    return *instance;
}

// The lowest priority a thread can take without privileges: nice 19 for this thread alone (on
// Linux the nice value is per thread). It still runs under load, unlike SCHED_IDLE, so a busy
// machine does not turn a drive command into a time-out.
void lowerPriority() {
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    (void)::setpriority(PRIO_PROCESS, tid, 19);
}

template <class Predicate>
bool waitOn(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms,
            Predicate ready) {
    if (ms == kWaitForever) {
        cv.wait(lock, ready);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(ms), ready);
}

} // namespace

std::shared_ptr<WorkerThread> WorkerThread::start(std::function<void()> work) {
    auto state = std::make_shared<State>();
    {
        std::lock_guard lock(census().mutex);
        ++census().running;
    }
    try {
        std::thread thread([state, work = std::move(work)]() mutable {
            lowerPriority();
            try {
                work();
            } catch (...) {
                // The work reports through what it captured; an escape leaves that unset.
            }
            work = nullptr; // release the captured request before reporting the end
            {
                std::lock_guard lock(state->mutex);
                state->done = true;
            }
            state->ended.notify_all();
            Census& c = census();
            std::lock_guard lock(c.mutex);
            --c.running;
            c.changed.notify_all();
        });
        thread.detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(census().mutex);
        --census().running;
        census().changed.notify_all();
        return nullptr;
    }
    return std::shared_ptr<WorkerThread>(new WorkerThread(std::move(state)));
}

bool WorkerThread::wait(std::uint32_t timeoutMs) {
    std::unique_lock lock(state_->mutex);
    return waitOn(state_->ended, lock, timeoutMs, [this] { return state_->done; });
}

int WorkerThread::running() {
    std::lock_guard lock(census().mutex);
    return census().running;
}

bool WorkerThread::waitForAll(std::uint32_t timeoutMs) {
    Census& c = census();
    std::unique_lock lock(c.mutex);
    return waitOn(c.changed, lock, timeoutMs, [&c] { return c.running == 0; });
}

} // namespace platform
