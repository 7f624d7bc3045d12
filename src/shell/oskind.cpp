/*
 * Maps the version the platform reports to one of the shell's OS kinds: DetectOsKind asks for the
 * version, and osKindOf turns it into a kind.
 */
#include "shell/oskind.h"

namespace shell {

std::uint8_t osKindOf(const platform::OsVersionInfo& info) {
    switch (info.platformId) {
    case platform::VER_PLATFORM_WIN32_WINDOWS:
        // Windows-family 4.0 is unsupported. Any higher minor or major version is kOs9x, so 4.10
        // gives kOs9x.
        return (info.majorVersion > 4 || (info.majorVersion == 4 && info.minorVersion > 0))
                   ? kOs9x
                   : kOsUnsupported;
    case platform::VER_PLATFORM_WIN32_NT:
        // Only NT 5.0 is kOs2000. Every other NT version, earlier or later, is kOsNt.
        return (info.majorVersion == 5 && info.minorVersion == 0) ? kOs2000 : kOsNt;
    default:
        return kOsUnsupported;
    }
}

std::uint8_t DetectOsKind() {
    platform::OsVersionInfo info;
    if (!platform::getVersionEx(info))
        return kOsUnsupported;
    return osKindOf(info);
}

} // namespace shell
