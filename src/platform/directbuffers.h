#pragma once
// Caller memory named by a 32-bit token. The pass-through and ASPI request blocks keep their
// byte layouts, whose pointer fields are 4 bytes wide; on a 64-bit host such a field carries a
// token from this table instead of an address, and the device side looks the memory up here.
#include <cstddef>
#include <cstdint>

namespace platform {

// Registers `length` bytes at `data` and returns a token (never 0), or 0 when data is null.
std::uint32_t registerDirectBuffer(void* data, std::uint32_t length);
// Forgets a token; later lookups of it fail.
void unregisterDirectBuffer(std::uint32_t token);
// The memory of a token when at least `length` bytes were registered under it, else null.
void* lookupDirectBuffer(std::uint32_t token, std::uint32_t length);

// Registers a buffer for the life of this object.
class DirectBufferToken {
public:
    DirectBufferToken(void* data, std::uint32_t length)
        : token_(registerDirectBuffer(data, length)) {}
    ~DirectBufferToken() { unregisterDirectBuffer(token_); }
    DirectBufferToken(const DirectBufferToken&) = delete;
    DirectBufferToken& operator=(const DirectBufferToken&) = delete;
    std::uint32_t value() const { return token_; }

private:
    std::uint32_t token_;
};

} // namespace platform
