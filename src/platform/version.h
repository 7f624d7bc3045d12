#pragma once
// The Windows version the layer reports, as set by "windows-version" in its configuration.
#include <cstdint>

namespace platform {

inline constexpr std::uint32_t VER_PLATFORM_WIN32s = 0;
inline constexpr std::uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;

// The 148-byte version record.
struct OsVersionInfo {
    std::uint32_t size = 148;
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::uint32_t buildNumber = 0;
    std::uint32_t platformId = 0;
    char csdVersion[128] = {};
};

// False (record untouched) when the configured version is "none" or not one the layer knows,
// or when the record's size is not 148.
bool getVersionEx(OsVersionInfo& info);

} // namespace platform
