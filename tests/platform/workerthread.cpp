// Worker threads: waiting with a time-out, priority, and ownership of what the work holds.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/lasterror.h"
#include "platform/workerthread.h"

using platform::WorkerThread;

namespace {

TEST(WorkerThread, CallerSeesWhatTheWorkWroteAfterItEnded) {
    int value = 0;
    auto worker = WorkerThread::start([&value] { value = 42; });
    ASSERT_TRUE(worker);
    ASSERT_TRUE(worker->wait(platform::kWaitForever));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(worker->wait(0)); // an ended worker stays ended
}

TEST(WorkerThread, RunsAtTheLowestPriority) {
    int nice = -100;
    auto worker = WorkerThread::start([&nice] {
        errno = 0;
        nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    });
    ASSERT_TRUE(worker && worker->wait(platform::kWaitForever));
    EXPECT_EQ(nice, 19);
    // The caller's own priority is untouched.
    EXPECT_NE(::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))), 19);
}

TEST(WorkerThread, WorkOutlivingTheWaitKeepsItsStateUntilItEnds) {
    std::atomic<bool> go{false};
    auto owned = std::make_shared<int>(5);
    std::weak_ptr<int> watch = owned;
    auto worker = WorkerThread::start([owned, &go] {
        while (!go) {
            std::this_thread::yield();
        }
        *owned = 6;
    });
    owned.reset();
    ASSERT_TRUE(worker);
    EXPECT_FALSE(worker->wait(0));
    EXPECT_FALSE(watch.expired()); // the worker still holds it
    EXPECT_GE(WorkerThread::running(), 1);
    go = true;
    ASSERT_TRUE(WorkerThread::waitForAll(platform::kWaitForever));
    EXPECT_TRUE(watch.expired()); // released when the work ended
    EXPECT_TRUE(worker->wait(0));
}

TEST(WorkerThread, EscapingExceptionEndsTheWorkerQuietly) {
    auto worker = WorkerThread::start([] { throw std::runtime_error("x"); });
    ASSERT_TRUE(worker);
    EXPECT_TRUE(worker->wait(platform::kWaitForever));
}

std::thread::id threadOf(std::function<void()> before = {}) {
    std::thread::id id;
    auto worker = WorkerThread::start([&id, before] {
        if (before)
            before();
        id = std::this_thread::get_id();
    });
    EXPECT_TRUE(worker && worker->wait(platform::kWaitForever));
    return id;
}

TEST(WorkerThread, AnEndedWorkerTakesTheNextWorkButABusyOneNever) {
    ASSERT_TRUE(WorkerThread::waitForAll(platform::kWaitForever));
    const std::thread::id first = threadOf();
    ASSERT_TRUE(WorkerThread::waitForAll(platform::kWaitForever)); // it is idle by now
    EXPECT_EQ(threadOf(), first);

    // A command that timed out keeps its thread: the next one runs beside it and ends first.
    std::atomic<bool> release{false};
    std::thread::id stuck;
    auto late = WorkerThread::start([&release, &stuck] {
        stuck = std::this_thread::get_id();
        while (!release)
            std::this_thread::yield();
    });
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->wait(10));
    const std::thread::id next = threadOf();
    EXPECT_FALSE(late->wait(0));
    release = true;
    ASSERT_TRUE(late->wait(platform::kWaitForever));
    EXPECT_NE(next, stuck);
    // Whatever the work left in the thread's last error is not seen by the next work.
    ASSERT_TRUE(WorkerThread::waitForAll(platform::kWaitForever));
    threadOf([] { platform::setLastError(5); });
    ASSERT_TRUE(WorkerThread::waitForAll(platform::kWaitForever));
    std::uint32_t seen = 99;
    auto check = WorkerThread::start([&seen] { seen = platform::getLastError(); });
    ASSERT_TRUE(check && check->wait(platform::kWaitForever));
    EXPECT_EQ(seen, 0u);
}

TEST(WorkerThread, AChildProcessStartsWorkersOfItsOwn) {
    // Idle workers of the parent do not exist in a child after fork.
    threadOf();
    ASSERT_TRUE(WorkerThread::waitForAll(platform::kWaitForever));
    const pid_t child = ::fork();
    if (child == 0) {
        auto worker = WorkerThread::start([] {});
        ::_exit(worker && worker->wait(10000) ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
