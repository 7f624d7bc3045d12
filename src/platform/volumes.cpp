/*
 * Resolves drive letters through a resolver installed by setVolumeResolver and guarded by a mutex.
 * When none is installed, the default backs only C:, with the prefix's drive_c folder.
 */
#include "platform/volumes.h"

#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

std::mutex resolverMutex;
VolumeResolver installedResolver;

} // namespace

std::string prefixFolder() {
    if (const char* prefix = std::getenv("ZENTRIK_PREFIX"); prefix && *prefix)
        return prefix;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/zentrik";
    const char* home = std::getenv("HOME");
    // Without HOME the prefix becomes relative to the current folder.
    return std::string(home && *home ? home : ".") + "/.local/share/zentrik";
}

VolumeTarget defaultVolume(char letter) {
    VolumeTarget target;
    if (letter == 'C' || letter == 'c') {
        target.kind = VolumeTarget::Kind::HostFolder;
        target.hostPath = prefixFolder() + "/drive_c";
        target.driveType = DRIVE_FIXED;
    }
    return target;
}

void setVolumeResolver(VolumeResolver resolver) {
    std::lock_guard lock(resolverMutex);
    installedResolver = std::move(resolver);
}

VolumeTarget resolveVolume(char letter) {
    // Letters are uppercased before either resolver sees them. Anything outside A to Z yields a
    // Kind::None target.
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z')
        return {};
    VolumeResolver resolver;
    {
        std::lock_guard lock(resolverMutex);
        // The resolver is copied under the lock and called outside it, so a slow resolver does not
        // block other lookups or setVolumeResolver.
        resolver = installedResolver;
    }
    return resolver ? resolver(letter) : defaultVolume(letter);
}

} // namespace platform
