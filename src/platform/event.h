#pragma once
// Event objects: signalled and waited for across threads, auto-reset (one wait consumes the
// signal) or manual-reset (stays signalled until reset).
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/handles.h"

namespace platform {

inline constexpr std::uint32_t WAIT_OBJECT_0 = 0;
inline constexpr std::uint32_t WAIT_TIMEOUT = 258;
inline constexpr std::uint32_t WAIT_FAILED = 0xFFFFFFFF;

class Event : public KernelObject {
public:
    Event(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}

    void set();
    void reset();
    // WAIT_OBJECT_0 or WAIT_TIMEOUT; kWaitForever (0xFFFFFFFF) waits without limit.
    std::uint32_t wait(std::uint32_t timeoutMs);

    // Runs `write` and signals the event, unless the handle on the event has been closed: the
    // closer has stopped waiting and may have freed what `write` would touch. Returns false
    // when it was closed and nothing ran. A close waits for a write in progress.
    template <class Write> bool signalUnlessClosed(Write write) {
        std::lock_guard guard(completion_);
        if (closed_) {
            return false;
        }
        write();
        set();
        return true;
    }

    void handleClosed() override;

private:
    const bool manualReset_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_;
    std::mutex completion_;
    bool closed_ = false;
};

Handle createEvent(bool manualReset, bool initialState);
bool setEvent(Handle handle);
bool resetEvent(Handle handle);
// WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED with ERROR_INVALID_HANDLE.
std::uint32_t waitForSingleObject(Handle handle, std::uint32_t timeoutMs);
// The event behind a handle, or null.
std::shared_ptr<Event> lookupEvent(Handle handle);

} // namespace platform
