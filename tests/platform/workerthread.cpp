// Worker threads: waiting with a time-out, priority, and ownership of what the work holds.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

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

} // namespace
