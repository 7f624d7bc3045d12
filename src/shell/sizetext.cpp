/*
 * Formats a byte count as a B, KB or MB text.
 */
#include "shell/sizetext.h"

namespace shell {

std::string SizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kKilo = 1024;
    constexpr std::uint64_t kMega = 1024 * 1024;
    if (bytes < kKilo) {
        return std::to_string(bytes) + " B";
    }
    if (bytes < kMega) {
        // Division rounds up, so 1025 bytes gives (1025 + 1023) / 1024 = 2 KB.
        return std::to_string((bytes + kKilo - 1) / kKilo) + " KB";
    }
    return std::to_string((bytes + kMega - 1) / kMega) + " MB";
}

} // namespace shell
