#pragma once
// Named objects shared by the program's processes: a named shared memory block (the file
// mapping on the paging file) and registered messages posted to a thread.
//
// A block is a file under the prefix's "instances" folder, mapped shared. The process that
// creates it holds an exclusive lock on it for as long as it keeps it open; the next opener
// that gets the lock is the creator again. So a block left behind by a process that crashed is
// taken over, not mistaken for a living first instance.
//
// Posted messages travel as datagrams to a socket of the receiving thread (abstract socket
// namespace, named after the prefix and the thread id); they vanish with the thread's process.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class NamedSharedBlock {
public:
    NamedSharedBlock() = default;
    ~NamedSharedBlock();
    NamedSharedBlock(const NamedSharedBlock&) = delete;
    NamedSharedBlock& operator=(const NamedSharedBlock&) = delete;

    // Opens or creates the block of `size` bytes, mapped for writing. createdNew() tells
    // whether no living process held it (the content is then zeroed). False with the last
    // error when it cannot be opened.
    bool open(const std::string& name, std::size_t size);
    bool createdNew() const { return createdNew_; }
    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool isOpen() const { return data_ != nullptr; }
    // Unmaps and releases the block (and the creator's claim on it).
    void close();

    // The host file of a block name.
    static std::string blockFile(const std::string& name);

private:
    int fd_ = -1;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool createdNew_ = false;
};

// The same id for the same name in every process (0xC000..0xFFFF), like RegisterWindowMessage.
std::uint32_t registerWindowMessage(const std::string& name);

// The calling thread's id as other processes address it.
std::uint32_t currentThreadId();

struct ThreadMessage {
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
};

// The calling thread's message queue; created on first use. A thread receives posted messages
// only once it has one.
class ThreadMessageQueue {
public:
    static ThreadMessageQueue& current();
    ~ThreadMessageQueue();
    ThreadMessageQueue(const ThreadMessageQueue&) = delete;
    ThreadMessageQueue& operator=(const ThreadMessageQueue&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Readable when a message waits (for an event loop to watch).
    int fd() const { return fd_; }
    // Takes the next message; waits at most timeoutMs (0: only what is already there, -1: no
    // limit). False when none came.
    bool receive(ThreadMessage& message, int timeoutMs);

private:
    ThreadMessageQueue();
    int fd_ = -1;
};

// False with the last error ERROR_INVALID_THREAD_ID when the thread has no queue (or is gone).
bool postThreadMessage(std::uint32_t threadId, std::uint32_t message, std::uint64_t wParam,
                       std::int64_t lParam);

} // namespace platform
