#include "platform/handles.h"

#include <map>
#include <mutex>

#include "platform/devicebindings.h"
#include "platform/lasterror.h"

namespace platform {

namespace {

struct HandleTable {
    std::mutex mutex;
    std::map<Handle, std::shared_ptr<KernelObject>> objects;
    // Handles are small multiples of 4 like the host system's, never 0 or -1, never reused
    // within a process so a stale handle cannot reach a newer object.
    Handle next = 0x100;
};

HandleTable& table() {
    // Never destroyed: workers that outlive their callers may still use it at exit.
    static HandleTable* instance = new HandleTable;
    return *instance;
}

} // namespace

Handle registerObject(std::shared_ptr<DeviceObject> object) {
    return registerKernelObject(std::move(object));
}

Handle registerKernelObject(std::shared_ptr<KernelObject> object) {
    if (!object) {
        setLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    HandleTable& t = table();
    std::lock_guard lock(t.mutex);
    const Handle handle = t.next;
    t.next += 4;
    t.objects.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<KernelObject> lookupKernelObject(Handle handle) {
    HandleTable& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(handle);
    return it == t.objects.end() ? nullptr : it->second;
}

std::shared_ptr<DeviceObject> lookupHandle(Handle handle) {
    return std::dynamic_pointer_cast<DeviceObject>(lookupKernelObject(handle));
}

bool closeHandle(Handle handle) {
    std::shared_ptr<KernelObject> object; // released outside the lock
    {
        HandleTable& t = table();
        std::lock_guard lock(t.mutex);
        auto it = t.objects.find(handle);
        if (it == t.objects.end()) {
            setLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        object = std::move(it->second);
        t.objects.erase(it);
    }
    object->handleClosed();
    return true;
}

bool deviceIoControl(Handle handle, std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                     std::uint32_t outSize, std::uint32_t* returned) {
    if (returned != nullptr) {
        *returned = 0;
    }
    // The object stays alive for the call even when another thread closes the handle.
    std::shared_ptr<DeviceObject> object = lookupHandle(handle);
    if (!object) {
        setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::uint32_t count = 0;
    const bool ok = object->ioControl(code, in, inSize, out, outSize, &count);
    if (returned != nullptr) {
        *returned = count;
    }
    if (ok) {
        setLastError(ERROR_SUCCESS);
    }
    return ok;
}

Handle createFile(const std::string& path) {
    char letter = 0;
    if (!parseDevicePath(path, letter)) {
        setLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    std::shared_ptr<DeviceObject> object = openDeviceLetter(letter);
    if (!object) {
        // openDeviceLetter has set the reason.
        return INVALID_HANDLE_VALUE;
    }
    const Handle handle = registerObject(std::move(object));
    if (handle != INVALID_HANDLE_VALUE) {
        setLastError(ERROR_SUCCESS);
    }
    return handle;
}

} // namespace platform
