/*
 * Resolves a drive letter to a device object in three steps. First comes a factory bound to the
 * letter in a process-wide table, then a disk node named by an environment variable, wrapped for
 * SCSI pass-through inside a volume device, then an installed resolver. Every miss sets the last
 * error before returning null. Letters are folded to upper case, so 'e' and 'E' share one binding.
 */
#include "platform/devicebindings.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>

#include "platform/diskvolumedevice.h"
#include "platform/lasterror.h"
#include "platform/passthroughdevice.h"
#include "platform/sgioendpoint.h"

namespace platform {

namespace {

// The map is keyed by upper-case letter; one mutex covers both the map and the resolver.
struct Bindings {
    std::mutex mutex;
    std::map<char, EndpointFactory> factories;
    DeviceResolver resolver;
};

Bindings& bindings() {
    // Never destroyed: workers that outlive their callers may still use it at exit.
    static Bindings* instance = new Bindings;
    return *instance;
}

char upper(char letter) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Maps the errno of a failed open to the Windows error callers read afterwards; anything unlisted
// becomes ERROR_IO_DEVICE.
std::uint32_t errorFromErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EBUSY:
        return ERROR_SHARING_VIOLATION;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_IO_DEVICE;
    }
}

// A real disk named in the environment, driven with SG_IO.
std::shared_ptr<DeviceObject> openEnvironmentDisk(char letter, bool& named) {
    const std::string name = std::string("ZENTRIK_DEVICE_") + letter;
    const char* path = std::getenv(name.c_str());
    // An empty value counts as not named, so the letter falls through to the resolver.
    named = path != nullptr && *path != '\0';
    if (!named) {
        return nullptr;
    }
    // On failure errno is translated into the last error before returning null, and `named` stays
    // true, which keeps the resolver out.
    const int fd = ::open(path, O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        setLastError(errorFromErrno(errno));
        return nullptr;
    }
    auto endpoint = std::make_shared<SgIoEndpoint>(fd);
    // Its volume lock is the system's exclusive claim of the disk.
    return makeDiskVolumeDevice(path, std::make_shared<PassThroughDevice>(
                                          std::move(endpoint), std::string(1, letter) + ":"));
}

} // namespace

void bindDeviceLetter(char letter, EndpointFactory factory) {
    // Non-letters are ignored, leaving the table unchanged.
    if (!isLetter(letter)) {
        return;
    }
    Bindings& b = bindings();
    std::lock_guard lock(b.mutex);
    if (factory) {
        b.factories[upper(letter)] = std::move(factory);
    } else {
        b.factories.erase(upper(letter));
    }
}

void unbindDeviceLetter(char letter) {
    bindDeviceLetter(letter, nullptr);
}

void setDeviceResolver(DeviceResolver resolver) {
    Bindings& b = bindings();
    std::lock_guard lock(b.mutex);
    b.resolver = std::move(resolver);
}

bool parseDevicePath(const std::string& path, char& letter) {
    // Accepts exactly six characters: two backslashes, a dot, a backslash, a letter and a colon. A
    // lower-case letter is folded to upper case, and a trailing backslash or anything longer is
    // rejected.
    if (path.size() != 6 || path.compare(0, 4, "\\\\.\\") != 0 || !isLetter(path[4]) ||
        path[5] != ':') {
        return false;
    }
    letter = upper(path[4]);
    return true;
}

std::shared_ptr<DeviceObject> openDeviceLetter(char letter) {
    if (!isLetter(letter)) {
        setLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    letter = upper(letter);
    EndpointFactory factory;
    DeviceResolver resolver;
    {
        Bindings& b = bindings();
        std::lock_guard lock(b.mutex);
        auto it = b.factories.find(letter);
        if (it != b.factories.end()) {
            factory = it->second;
        }
        resolver = b.resolver;
    }
    // The factory and resolver run outside the lock: they may open files or bind letters.
    if (factory) {
        std::shared_ptr<ScsiEndpoint> endpoint = factory();
        if (!endpoint) {
            setLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        return std::make_shared<PassThroughDevice>(std::move(endpoint),
                                                   std::string(1, letter) + ":");
    }
    bool named = false;
    std::shared_ptr<DeviceObject> disk = openEnvironmentDisk(letter, named);
    if (named) {
        return disk; // a named disk that does not open is not passed on to the resolver
    }
    if (resolver) {
        // The error is preset so a resolver that returns null without setting one yields
        // ERROR_FILE_NOT_FOUND; an error it sets itself is kept unless that error is success.
        setLastError(ERROR_FILE_NOT_FOUND);
        std::shared_ptr<DeviceObject> object = resolver(letter);
        if (object) {
            return object;
        }
        if (getLastError() == ERROR_SUCCESS) {
            setLastError(ERROR_FILE_NOT_FOUND);
        }
        return nullptr;
    }
    setLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

} // namespace platform
