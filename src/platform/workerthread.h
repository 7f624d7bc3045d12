#pragma once
// A piece of work on a thread of its own at the lowest scheduling priority, that a caller waits
// for with a time-out. The work owns whatever it captures: when the caller stops waiting the
// thread runs on by itself, and its captures are released only when it ends. A thread whose work
// has ended waits a few seconds for the next piece before it ends, so back-to-back commands do
// not each pay for a new thread; a thread still busy is never given another piece.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

inline constexpr std::uint32_t kWaitForever = 0xFFFFFFFF;

class WorkerThread {
public:
    // Starts `work` on an idle worker or a new thread. Null when no thread could be started.
    static std::shared_ptr<WorkerThread> start(std::function<void()> work);

    // Waits until the work has ended or `timeoutMs` passed (kWaitForever: no limit).
    // True when it has ended; everything the work wrote is then visible to the caller.
    bool wait(std::uint32_t timeoutMs);

    // Workers started and not yet ended, in this process.
    static int running();
    // Waits until no worker runs or `timeoutMs` passed; true when none runs. Lets a process
    // (or a test) end without workers that outlived their callers still touching its state.
    static bool waitForAll(std::uint32_t timeoutMs);

    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::atomic<bool> ending{false}; // done, readable without the mutex
    };

private:
    explicit WorkerThread(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

} // namespace platform
