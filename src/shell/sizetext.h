#pragma once
// The space texts of the main window and the notification tip: bytes below 1 KB as they are,
// then whole kilobytes or megabytes rounded up, so a drive with a single byte free never reads
// as empty.
#include <cstdint>
#include <string>

namespace shell {

// "512 B", "1 KB" (1 to 1024 bytes above 1023), "2 MB" (1 048 577 bytes).
std::string SizeText(std::uint64_t bytes);

} // namespace shell
