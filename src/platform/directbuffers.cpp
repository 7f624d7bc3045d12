#include "platform/directbuffers.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

struct Registered {
    void* data;
    std::uint32_t length;
};

struct DirectBuffers {
    std::mutex mutex;
    std::map<std::uint32_t, Registered> entries;
    std::uint32_t next = 1;
};

DirectBuffers& buffers() {
    // Never destroyed: workers that outlive their callers may still use it at exit.
    static DirectBuffers* instance = new DirectBuffers;
    return *instance;
}

} // namespace

std::uint32_t registerDirectBuffer(void* data, std::uint32_t length) {
    if (data == nullptr) {
        return 0;
    }
    DirectBuffers& b = buffers();
    std::lock_guard lock(b.mutex);
    // Tokens count up and skip 0 and any still in use after a wrap.
    std::uint32_t token = b.next;
    while (token == 0 || b.entries.count(token) != 0) {
        ++token;
    }
    b.next = token + 1;
    b.entries.emplace(token, Registered{data, length});
    return token;
}

void unregisterDirectBuffer(std::uint32_t token) {
    if (token == 0) {
        return;
    }
    DirectBuffers& b = buffers();
    std::lock_guard lock(b.mutex);
    b.entries.erase(token);
}

void* lookupDirectBuffer(std::uint32_t token, std::uint32_t length) {
    DirectBuffers& b = buffers();
    std::lock_guard lock(b.mutex);
    auto it = b.entries.find(token);
    if (it == b.entries.end() || it->second.length < length) {
        return nullptr;
    }
    return it->second.data;
}

} // namespace platform
