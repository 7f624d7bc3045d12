/*
 * Wraps a real disk's device object so that the volume lock, unlock and partition re-read are
 * handled here, while every other control code goes on to the inner object. A lock takes the inner
 * object's lock first and then the exclusive BlockClaim on the node; when the claim fails, the
 * inner lock is undone and the claim's holders are recorded. A re-read goes through the claim
 * while one is held, and otherwise through BLKRRPART on a fresh descriptor. Either way, a refusal
 * for lack of rights falls back to the disk service's rescan. One mutex serialises lock, unlock
 * and re-read on each object.
 */
#include "platform/diskvolumedevice.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/blockclaim.h"
#include "platform/desktopbus.h"
#include "platform/lasterror.h"
#include "platform/mountinfo.h"
#include "platform/volumeholders.h"

namespace platform {

namespace {

// Turns the errno from BlockClaim::take into a Windows error: busy or permission errors become
// access denied, a missing node becomes file not found, no medium becomes not ready, and anything
// else becomes a device I/O error.
std::uint32_t errorOfClaim(int error) {
    switch (error) {
    case EBUSY:
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return ERROR_FILE_NOT_FOUND;
    case ENOMEDIUM:
        return ERROR_NOT_READY;
    default:
        return ERROR_IO_DEVICE;
    }
}

// The disk service re-reads for us: it runs with the rights the kernel asks for.
bool rescanThroughService(const std::string& node, std::chrono::milliseconds limit,
                          std::string& message) {
    // On failure the message joins the rights explanation with the service's own text; on success
    // the result is that of waiting for the disk's partition nodes.
    const BusResult r = desktopBus()->rescan(node);
    if (!r.ok) {
        message = "the partition table could not be read again: only an administrator may ask "
                  "the system for it, and " +
                  r.message;
        return false;
    }
    return waitForPartitionNodes(diskNameOfNode(node), limit, message);
}

// claim_ holds the exclusive claim from a successful lock to unlock; locked_ is true over the same
// span and is what unlock checks.
class DiskVolumeDevice : public DeviceObject {
public:
    DiskVolumeDevice(std::string node, std::shared_ptr<DeviceObject> inner)
        : node_(std::move(node)), inner_(std::move(inner)) {}

    std::string traceName() const override { return inner_->traceName(); }

    // The three codes handled here ignore the in and out buffers and report zero bytes, and
    // `returned` may be null.
    bool ioControl(std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                   std::uint32_t outSize, std::uint32_t* returned) override {
        switch (code) {
        case FSCTL_LOCK_VOLUME:
            if (returned != nullptr) {
                *returned = 0;
            }
            return lock();
        case FSCTL_UNLOCK_VOLUME:
            if (returned != nullptr) {
                *returned = 0;
            }
            return unlock();
        case IOCTL_DISK_UPDATE_PROPERTIES:
            if (returned != nullptr) {
                *returned = 0;
            }
            return reread();
        default:
            return inner_->ioControl(code, in, inSize, out, outSize, returned);
        }
    }

private:
    // Sends a lock or unlock code with no buffers; count only receives the byte count, which is
    // discarded.
    bool innerLock(std::uint32_t code) {
        std::uint32_t count = 0;
        return inner_->ioControl(code, nullptr, 0, nullptr, 0, &count);
    }

    bool lock() {
        std::lock_guard guard(mutex_);
        // Cleared first, so that holders from an earlier refusal are not reported for this
        // attempt.
        setLastLockHolders({});
        // A second lock on the same object is refused at once, without touching the inner object
        // or the claim.
        if (locked_) {
            setLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        // Our own programs' files first (the inner lock), then the system's claim.
        if (!innerLock(FSCTL_LOCK_VOLUME)) {
            // No error is set here, so whatever the inner call recorded stays.
            return false;
        }
        VolumeHolders holders;
        int error = 0;
        claim_ = BlockClaim::take(node_, holders, error);
        if (!claim_) {
            // Undoes the inner lock, so a failed claim leaves nothing held; the unlock's own
            // result is ignored.
            innerLock(FSCTL_UNLOCK_VOLUME);
            setLastLockHolders(std::move(holders));
            setLastError(errorOfClaim(error));
            return false;
        }
        locked_ = true;
        setLastError(ERROR_SUCCESS);
        return true;
    }

    bool unlock() {
        std::lock_guard guard(mutex_);
        if (!locked_) {
            setLastError(ERROR_NOT_LOCKED);
            return false;
        }
        // Release happens in reverse order of the lock: the claim first, then the inner lock.
        claim_.reset();
        locked_ = false;
        innerLock(FSCTL_UNLOCK_VOLUME);
        setLastError(ERROR_SUCCESS);
        return true;
    }

    bool reread() {
        std::lock_guard guard(mutex_);
        std::string message;
        bool ok = false;
        if (claim_) {
            switch (claim_->rereadPartitions(kPartitionWait, message)) {
            case BlockClaim::Reread::Done:
                ok = true;
                break;
            case BlockClaim::Reread::NotAllowed:
                // The service cannot re-read a disk we hold: the run is over, so the claim ends
                // here rather than at unlock.
                claim_->release();
                // The result of the whole re-read is now that of the service's rescan.
                ok = rescanThroughService(node_, kPartitionWait, message);
                break;
            // ok stays false; message holds what rereadPartitions wrote.
            case BlockClaim::Reread::Failed:
                break;
            }
        } else {
            ok = rereadDiskPartitions(node_, kPartitionWait, message);
        }
        // Stored on success too, so a later query sees this run's text, which may be empty.
        setLastRereadMessage(message);
        setLastError(ok ? ERROR_SUCCESS : ERROR_NOT_READY);
        return ok;
    }

    std::string node_;
    std::shared_ptr<DeviceObject> inner_;
    std::mutex mutex_;
    std::unique_ptr<BlockClaim> claim_;
    bool locked_ = false;
};

} // namespace

std::shared_ptr<DeviceObject> makeDiskVolumeDevice(std::string node,
                                                   std::shared_ptr<DeviceObject> inner) {
    // A null inner object gives a null device rather than a wrapper around nothing.
    if (!inner) {
        return nullptr;
    }
    return std::make_shared<DiskVolumeDevice>(std::move(node), std::move(inner));
}

bool rereadDiskPartitions(const std::string& node, std::chrono::milliseconds limit,
                          std::string& message) {
    // A permission failure on open is not final: it goes to the service instead.
    const int fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int e = errno;
        if (e == EACCES || e == EPERM) {
            return rescanThroughService(node, limit, message);
        }
        message = node + " could not be opened (" + std::strerror(e) + ")";
        return false;
    }
    int rc;
    // Retried while interrupted by a signal.
    do {
        rc = ::ioctl(fd, BLKRRPART);
    } while (rc < 0 && errno == EINTR);
    // errno is saved before close can overwrite it.
    const int e = errno;
    ::close(fd);
    if (rc < 0) {
        if (e == EACCES || e == EPERM) {
            return rescanThroughService(node, limit, message);
        }
        message = "the system did not read the partition table again (" +
                  std::string(std::strerror(e)) + ")";
        return false;
    }
    return waitForPartitionNodes(diskNameOfNode(node), limit, message);
}

} // namespace platform
