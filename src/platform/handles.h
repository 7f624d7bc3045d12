#pragma once
// Kernel-object handles: device paths "\\.\X:" opened to the backend the drive letter is bound
// to (a real disk through SG_IO, an emulated drive, a test fake), and DeviceIoControl on them.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

using Handle = std::intptr_t;
inline constexpr Handle INVALID_HANDLE_VALUE = -1;

inline constexpr std::uint32_t IOCTL_SCSI_PASS_THROUGH = 0x4D004;
inline constexpr std::uint32_t IOCTL_SCSI_PASS_THROUGH_DIRECT = 0x4D014;
inline constexpr std::uint32_t FSCTL_LOCK_VOLUME = 0x90018;
inline constexpr std::uint32_t FSCTL_UNLOCK_VOLUME = 0x9001C;

// Anything a handle can refer to (devices, events).
class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Called when a handle on the object is closed, before the table lets go of it.
    virtual void handleClosed() {}
};

// A device a handle refers to.
class DeviceObject : public KernelObject {
public:
    // The name commands to this object carry in the trace ("E:").
    virtual std::string traceName() const = 0;
    // Returns false and sets the last error on failure.
    virtual bool ioControl(std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                           std::uint32_t outSize, std::uint32_t* returned) = 0;
};

// Opens a device path ("\\.\E:"). INVALID_HANDLE_VALUE and the last error on failure.
Handle createFile(const std::string& path);
// Gives an object a handle (tests use it to put a fake behind a handle).
Handle registerObject(std::shared_ptr<DeviceObject> object);
bool closeHandle(Handle handle);
// The device behind a handle, or null. Holding it keeps the object alive after a close.
std::shared_ptr<DeviceObject> lookupHandle(Handle handle);
// Any kernel object.
Handle registerKernelObject(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> lookupKernelObject(Handle handle);
bool deviceIoControl(Handle handle, std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                     std::uint32_t outSize, std::uint32_t* returned);

} // namespace platform
