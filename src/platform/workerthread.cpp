#include "platform/workerthread.h"

#include <algorithm>
#include <chrono>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/lasterror.h"

namespace platform {

namespace {

// A worker whose work has ended waits a while for the next one: starting a thread costs more
// than the short drive commands most work is.
struct IdleWorker {
    std::condition_variable wake;
    std::function<void()> work;
    std::shared_ptr<WorkerThread::State> state;
    bool given = false;
};

struct Census {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;               // work started and not yet ended
    std::vector<IdleWorker*> idle; // threads waiting for work, the most recent last
};

// How many ended workers wait for more work, and for how long.
constexpr std::size_t kMaxIdle = 4;
constexpr auto kIdleWait = std::chrono::seconds(5);
// How long a caller looks for the end of its work before it sleeps on it.
constexpr auto kSpin = std::chrono::microseconds(20);

Census* current = nullptr;

Census& census() {
    // Never destroyed: workers that outlive their callers may still use it at exit. A child
    // process after fork has none of its parent's threads, so it starts a census of its own.
    static std::once_flag once;
    std::call_once(once, [] {
        current = new Census;
        ::pthread_atfork(nullptr, nullptr, [] { current = new Census; });
    });
    return *current;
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

// One thread: the work it was started with, then whatever work it is given while idle.
void workerLoop(std::function<void()> work, std::shared_ptr<WorkerThread::State> state) {
    lowerPriority();
    IdleWorker self;
    for (;;) {
        setLastError(ERROR_SUCCESS); // nothing of the last work's thread state carries over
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
        state->ending.store(true, std::memory_order_release);
        state->ended.notify_all();
        state.reset();

        Census& c = census();
        std::unique_lock lock(c.mutex);
        --c.running;
        c.changed.notify_all();
        if (c.idle.size() >= kMaxIdle)
            return;
        self.given = false;
        c.idle.push_back(&self);
        if (!self.wake.wait_for(lock, kIdleWait, [&self] { return self.given; })) {
            c.idle.erase(std::find(c.idle.begin(), c.idle.end(), &self));
            return;
        }
        work = std::move(self.work);
        state = std::move(self.state);
    }
}

} // namespace

std::shared_ptr<WorkerThread> WorkerThread::start(std::function<void()> work) {
    auto state = std::make_shared<State>();
    Census& c = census();
    {
        std::lock_guard lock(c.mutex);
        ++c.running;
        if (!c.idle.empty()) {
            // An idle worker takes it; a worker still busy (a command that timed out) keeps
            // its own work and is never given another.
            IdleWorker* worker = c.idle.back();
            c.idle.pop_back();
            worker->work = std::move(work);
            worker->state = state;
            worker->given = true;
            worker->wake.notify_one();
            return std::shared_ptr<WorkerThread>(new WorkerThread(std::move(state)));
        }
    }
    try {
        std::thread thread(workerLoop, std::move(work), state);
        thread.detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(c.mutex);
        --c.running;
        c.changed.notify_all();
        return nullptr;
    }
    return std::shared_ptr<WorkerThread>(new WorkerThread(std::move(state)));
}

bool WorkerThread::wait(std::uint32_t timeoutMs) {
    // Most commands end within microseconds: looking a few times before sleeping spares the
    // caller a sleep and a wake-up when the worker runs on another core.
    const auto until = std::chrono::steady_clock::now() + kSpin;
    while (timeoutMs != 0 && !state_->ending.load(std::memory_order_acquire) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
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
