#pragma once
// The single-instance guard: a 2052-byte block shared under the instance name, holding the
// thread id of the first instance's main thread and the command line of the most recently
// started instance, and a registered message that every instance posts to that thread.
#include <cstdint>
#include <string>

#include "platform/instance.h"

namespace shell {

inline constexpr const char* kInstanceName = "{49E4CD26-9489-4474-91B0-2A30F6CA3097}";
inline constexpr std::size_t kInstanceBlockSize = 2052;
inline constexpr std::size_t kCommandLineOffset = 4;
inline constexpr std::size_t kCommandLineMax = 2047;

class InstanceGuard {
public:
    InstanceGuard() = default;
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // Registers the message (its id in `messageId`), opens the block, records this thread when
    // it is the first instance, stores `commandLine` and posts the message to the first
    // instance's thread. False when the block cannot be opened (the guard then counts as first
    // and holds no command line).
    bool open(const std::string& name, const std::string& commandLine, std::uint32_t& messageId);
    bool isFirst() const { return isFirst_; }
    // This instance's command line as it was stored in the block ("" when closed). Kept apart
    // from the block, which the next instance to start overwrites.
    std::string commandLine() const;
    // The first instance's thread id as the block holds it.
    std::uint32_t firstThreadId() const;
    // Unmaps and releases the block, so that a program started next is the first instance.
    void close();
    bool closed() const { return closed_; }

private:
    platform::NamedSharedBlock block_;
    std::string ownCommandLine_;
    bool isFirst_ = true;
    bool closed_ = false;
};

} // namespace shell
