/*
 * Implements named shared memory blocks and per-thread posted messages for the program's
 * processes. A block is a file under the prefix folder, mapped shared; a non-blocking exclusive
 * flock decides whether the opener is the creator, and the creator zeroes and sizes the file.
 * Thread queues are datagram sockets in the abstract namespace, named from a hash of the prefix
 * folder and the kernel thread id. postThreadMessage sends one fixed-size Wire record, and receive
 * accepts only records of exactly that size. Outcomes are reported through setLastError.
 */
#include "platform/instance.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/atomicwrite.h"
#include "platform/lasterror.h"
#include "platform/layerconfig.h"

namespace platform {
namespace {

constexpr std::uint32_t kErrorInvalidThreadId = 1444;

// A 32-bit xor-then-multiply hash over the bytes; the same text gives the same value in every
// process, which both the socket names and registerWindowMessage rely on.
std::uint32_t fnv1a(const std::string& text) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

// Every character other than letters, digits, '-', '_' and braces becomes '_', so a name cannot
// reach outside the instances folder; distinct names can share a file, e.g. "a/b" and "a.b" both
// give "a_b".
std::string fileSafe(const std::string& name) {
    std::string out;
    for (char c : name) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '{' || c == '}';
        out += keep ? c : '_';
    }
    return out;
}

// Abstract socket address of a thread's queue; the prefix keeps separate prefixes apart.
socklen_t queueAddress(std::uint32_t threadId, sockaddr_un& address) {
    // Zeroing leaves sun_path[0] at 0, which marks an abstract address: no file is created and the
    // name ends at the given length, not at a zero byte.
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    char name[64];
    int length =
        std::snprintf(name, sizeof name, "zentrik-%08x-%u", fnv1a(prefixFolder()), threadId);
    std::memcpy(address.sun_path + 1, name, static_cast<std::size_t>(length));
    // The length counts the leading zero byte and the name only; example: a 22-character name
    // gives offsetof(sun_path) + 23, which is 25 on Linux, where sun_path starts at offset 2.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// The record both sides exchange; reserved is sent as 0 and keeps the 64-bit fields aligned
// without padding, so the record is 24 bytes.
struct Wire {
    std::uint32_t message;
    std::uint32_t reserved;
    std::uint64_t wParam;
    std::int64_t lParam;
};

} // namespace

NamedSharedBlock::~NamedSharedBlock() {
    close();
}

std::string NamedSharedBlock::blockFile(const std::string& name) {
    return prefixFolder() + "/instances/" + fileSafe(name) + ".block";
}

bool NamedSharedBlock::open(const std::string& name, std::size_t size) {
    close();
    std::string path = blockFile(name);
    // A zero size is refused before any file is made.
    if (size == 0 || !makeHostFolders(path.substr(0, path.find_last_of('/')))) {
        setLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // The lock, held through fd_, is what makes this opener the creator; it lasts until close()
    // closes the descriptor, and while it lasts every other opener fails the non-blocking lock.
    createdNew_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    struct stat info {};
    // A non-creator accepts the file only if it already has at least `size` bytes; otherwise
    // nothing is mapped and open fails with ERROR_ACCESS_DENIED.
    bool sized = ::fstat(fd_, &info) == 0 && static_cast<std::size_t>(info.st_size) >= size;
    // Truncating to 0 first discards the old bytes, so growing back to size yields zeros.
    if (createdNew_) {
        // Nobody holds the block: whatever a previous holder left in it is not ours.
        sized = ::ftruncate(fd_, 0) == 0 && ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
    }
    void* view =
        sized ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0) : MAP_FAILED;
    if (view == MAP_FAILED) {
        close();
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    data_ = static_cast<std::uint8_t*>(view);
    size_ = size;
    // Success also sets the last error, ERROR_SUCCESS or ERROR_ALREADY_EXISTS, which a caller can
    // test instead of createdNew().
    setLastError(createdNew_ ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return true;
}

// Can be called more than once: each handle is released only while set, then reset.
void NamedSharedBlock::close() {
    if (data_)
        ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
    if (fd_ >= 0)
        ::close(fd_); // releases the creator's lock with the descriptor
    fd_ = -1;
    createdNew_ = false;
}

std::uint32_t registerWindowMessage(const std::string& name) {
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Upper-casing first makes names equal regardless of case; the hash taken modulo 0x4000 and
    // added to 0xC000 keeps the id in 0xC000..0xFFFF.
    return 0xC000u + fnv1a(upper) % 0x4000u;
}

std::uint32_t currentThreadId() {
    // The kernel thread id is also what queueAddress names sockets after, so sender and receiver
    // agree on the address.
    return static_cast<std::uint32_t>(::syscall(SYS_gettid));
}

ThreadMessageQueue& ThreadMessageQueue::current() {
    // One queue per thread, made on the first call and closed when the thread ends.
    thread_local ThreadMessageQueue queue;
    return queue;
}

ThreadMessageQueue::ThreadMessageQueue() {
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    sockaddr_un address;
    socklen_t length = queueAddress(currentThreadId(), address);
    // If a socket already has this name, bind fails and the queue stays closed, which isOpen()
    // reports.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

ThreadMessageQueue::~ThreadMessageQueue() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool ThreadMessageQueue::receive(ThreadMessage& message, int timeoutMs) {
    if (fd_ < 0)
        return false;
    pollfd watch{fd_, POLLIN, 0};
    int ready = 0;
    // poll is retried on EINTR, with the full timeout each time.
    do {
        ready = ::poll(&watch, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return false;
    Wire wire{};
    ssize_t got = ::recv(fd_, &wire, sizeof wire, 0);
    // A datagram of any other size is consumed and dropped, and the call returns false.
    if (got != static_cast<ssize_t>(sizeof wire))
        return false;
    message.message = wire.message;
    message.wParam = wire.wParam;
    message.lParam = wire.lParam;
    return true;
}

bool postThreadMessage(std::uint32_t threadId, std::uint32_t message, std::uint64_t wParam,
                       std::int64_t lParam) {
    // Making the queue first means the datagram has a bound receiver when a thread posts to
    // itself.
    if (threadId == currentThreadId())
        ThreadMessageQueue::current(); // a thread posting to itself has its queue
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    sockaddr_un address;
    socklen_t length = queueAddress(threadId, address);
    Wire wire{message, 0, wParam, lParam};
    ssize_t sent = ::sendto(fd, &wire, sizeof wire, MSG_DONTWAIT | MSG_NOSIGNAL,
                            reinterpret_cast<sockaddr*>(&address), length);
    ::close(fd);
    // Sending to an abstract name nobody has bound fails, which is how a thread without a queue
    // shows up; with MSG_DONTWAIT a full receiving queue also fails here instead of blocking.
    if (sent != static_cast<ssize_t>(sizeof wire)) {
        setLastError(kErrorInvalidThreadId);
        return false;
    }
    return true;
}

} // namespace platform
