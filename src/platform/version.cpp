/*
 * Answers the version query from configuration. The "windows-version" setting is compared, without
 * regard to case, against a fixed table of version names. The first matching row's numbers fill
 * the caller's record; nothing is filled when no row matches.
 */
#include "platform/version.h"

#include <cstring>
#include <string>
#include <strings.h>

#include "platform/lasterror.h"
#include "platform/layerconfig.h"

namespace platform {
namespace {

struct KnownVersion {
    const char* name;
    std::uint32_t platform;
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t build;
};

constexpr KnownVersion kVersions[] = {
    {"win32s", VER_PLATFORM_WIN32s, 3, 10, 0},
    {"95", VER_PLATFORM_WIN32_WINDOWS, 4, 0, 950},
    {"98", VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1998},
    {"me", VER_PLATFORM_WIN32_WINDOWS, 4, 90, 3000},
    {"nt4", VER_PLATFORM_WIN32_NT, 4, 0, 1381},
    {"2000", VER_PLATFORM_WIN32_NT, 5, 0, 2195},
    {"xp", VER_PLATFORM_WIN32_NT, 5, 1, 2600},
    {"2003", VER_PLATFORM_WIN32_NT, 5, 2, 3790},
    {"vista", VER_PLATFORM_WIN32_NT, 6, 0, 6000},
    {"7", VER_PLATFORM_WIN32_NT, 6, 1, 7601},
    {"10", VER_PLATFORM_WIN32_NT, 10, 0, 19045},
};

} // namespace

bool getVersionEx(OsVersionInfo& info) {
    // The caller must set size to sizeof(OsVersionInfo). Anything else fails before the
    // configuration is even loaded.
    if (info.size != sizeof(OsVersionInfo)) {
        setLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::string configured = loadLayerConfig().windowsVersion;
    for (const KnownVersion& known : kVersions) {
        if (::strcasecmp(known.name, configured.c_str()) == 0) {
            info.majorVersion = known.major;
            info.minorVersion = known.minor;
            info.buildNumber = known.build;
            info.platformId = known.platform;
            // The service-pack text is always left as an empty string, since no row carries one.
            std::memset(info.csdVersion, 0, sizeof info.csdVersion);
            return true;
        }
    }
    // A name not in the table leaves every field of the record exactly as the caller passed it.
    setLastError(ERROR_NOT_SUPPORTED);
    return false;
}

} // namespace platform
