/*
 * Implements events as kernel objects: a signalled flag guarded by mutex_ and a condition variable
 * that wakes waiters when it changes. The handle functions resolve a handle to an Event through
 * the kernel object table and set ERROR_INVALID_HANDLE when it is not one. handleClosed sets
 * closed_ under completion_, the mutex signalUnlessClosed holds, so a close and a guarded write
 * never overlap.
 */
#include "platform/event.h"

#include <chrono>

#include "platform/lasterror.h"
#include "platform/workerthread.h"

namespace platform {

void Event::set() {
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    // Only the first waiter to retake the mutex sees signalled_ set on an auto-reset event; it
    // clears it, and the other woken waiters find it false and wait again.
    changed_.notify_all();
}

void Event::reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
}

std::uint32_t Event::wait(std::uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    auto ready = [this] { return signalled_; };
    if (timeoutMs == kWaitForever) {
        changed_.wait(lock, ready);
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
        return WAIT_TIMEOUT;
    }
    // An auto-reset event is consumed by the wait that saw it, so one set releases one waiter.
    if (!manualReset_) {
        signalled_ = false;
    }
    return WAIT_OBJECT_0;
}

void Event::handleClosed() {
    // Taking completion_ blocks until any signalUnlessClosed in progress has finished its write
    // and set.
    std::lock_guard guard(completion_);
    closed_ = true;
}

Handle createEvent(bool manualReset, bool initialState) {
    return registerKernelObject(std::make_shared<Event>(manualReset, initialState));
}

std::shared_ptr<Event> lookupEvent(Handle handle) {
    // Null both for unknown handles and for handles of another kernel object type.
    return std::dynamic_pointer_cast<Event>(lookupKernelObject(handle));
}

bool setEvent(Handle handle) {
    auto event = lookupEvent(handle);
    if (!event) {
        setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    event->set();
    return true;
}

bool resetEvent(Handle handle) {
    auto event = lookupEvent(handle);
    if (!event) {
        setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    event->reset();
    return true;
}

std::uint32_t waitForSingleObject(Handle handle, std::uint32_t timeoutMs) {
    auto event = lookupEvent(handle);
    if (!event) {
        setLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return event->wait(timeoutMs);
}

} // namespace platform
