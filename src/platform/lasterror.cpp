/*
 * Keeps a per-thread last error code, starting at ERROR_SUCCESS, that the platform functions set
 * and read.
 */
#include "platform/lasterror.h"

namespace platform {

namespace {
thread_local std::uint32_t lastError = ERROR_SUCCESS;
}

std::uint32_t getLastError() {
    return lastError;
}

void setLastError(std::uint32_t code) {
    lastError = code;
}

} // namespace platform
