/*
 * Implements the volume lock across processes with flock on one lock file per letter. VolumeUse
 * takes a shared, non-blocking lock for as long as it lives. The VolumeDevice wrapper made by
 * makeVolumeDevice answers FSCTL_LOCK_VOLUME by taking an exclusive, non-blocking lock on a
 * descriptor of its own. Either side therefore fails at once while the other holds the lock.
 * volumeLockPath looks the letter up in the drive map on each call. The file also keeps the
 * process-wide switch for the 64-bit free-space query.
 */
#include "platform/drives.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/drivemap.h"
#include "platform/lasterror.h"
#include "platform/volumeholders.h"
#include "platform/volumes.h"

namespace platform {

namespace {

// Starts true, and only setDiskFreeSpaceExAvailable changes it; being atomic, it can be read from
// any thread without a lock.
std::atomic<bool> freeSpaceExAvailable{true};
// The kind of lock file a letter has, opened for flock; -1 when there is none.
int openLockFile(char letter) {
    std::string path = volumeLockPath(letter);
    if (path.empty()) {
        return -1;
    }
    // O_CREAT makes the lock file on first use, so a letter that has none yet can still be locked;
    // flock needs only the descriptor, never the file's contents.
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
}

class VolumeDevice : public DeviceObject {
public:
    VolumeDevice(char letter, std::shared_ptr<DeviceObject> inner)
        : letter_(letter), inner_(std::move(inner)) {}
    ~VolumeDevice() override {
        std::lock_guard lock(mutex_);
        if (lockFd_ >= 0) {
            ::close(lockFd_);
        }
    }
    std::string traceName() const override { return inner_->traceName(); }
    bool ioControl(std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                   std::uint32_t outSize, std::uint32_t* returned) override {
        if (code == FSCTL_LOCK_VOLUME || code == FSCTL_UNLOCK_VOLUME) {
            if (returned != nullptr) {
                *returned = 0;
            }
            return code == FSCTL_LOCK_VOLUME ? lock() : unlock();
        }
        return inner_->ioControl(code, in, inSize, out, outSize, returned);
    }

private:
    // A second lock on the same handle is refused rather than nested, since the handle keeps only
    // one descriptor.
    bool lock() {
        std::lock_guard lock(mutex_);
        if (lockFd_ >= 0) {
            setLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        int fd = openLockFile(letter_);
        if (fd < 0) {
            setLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        // Cleared first, so that a success, or a failure on a letter that is not emulated, reports
        // no holders left over from an earlier attempt.
        setLastLockHolders({});
        // LOCK_NB makes this fail at once, instead of waiting, while any VolumeUse in any process
        // holds its shared lock.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            nameHolders();
            setLastError(ERROR_ACCESS_DENIED); // files are open on the volume, or it is locked
            return false;
        }
        lockFd_ = fd;
        return true;
    }
    bool unlock() {
        std::lock_guard lock(mutex_);
        if (lockFd_ < 0) {
            setLastError(ERROR_NOT_LOCKED);
            return false;
        }
        ::close(lockFd_);
        lockFd_ = -1;
        return true;
    }

    // Who has files open on an emulated drive's volume, or has it mounted.
    void nameHolders() const {
        auto entry = DriveMap::find(letter_);
        if (entry && entry->kind == DriveKind::Emulated) {
            setLastLockHolders(findEmulatedHolders(entry->target, volumeLockPath(letter_)));
        }
    }

    char letter_;
    std::shared_ptr<DeviceObject> inner_;
    std::mutex mutex_;
    int lockFd_ = -1;
};

} // namespace

bool diskFreeSpaceExAvailable() {
    return freeSpaceExAvailable;
}

void setDiskFreeSpaceExAvailable(bool available) {
    freeSpaceExAvailable = available;
}

std::string volumeLockPath(char letter) {
    auto entry = DriveMap::find(letter);
    if (!entry) {
        return {};
    }
    if (entry->kind == DriveKind::Emulated) {
        return entry->target + ".volume";
    }
    std::string folder = prefixFolder() + "/locks";
    ::mkdir(prefixFolder().c_str(), 0755);
    ::mkdir(folder.c_str(), 0755);
    return folder + "/" + std::string(1, entry->letter) + ".volume";
}

VolumeUse::VolumeUse(char letter) {
    // The letter is upper-cased first, so 'd' and 'D' share one lock file.
    fd_ = openLockFile(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
    if (fd_ < 0) {
        needed_ = false; // no volume behind the letter: nothing to guard
        return;
    }
    // Shared locks coexist with each other but fail while a handle holds the exclusive volume
    // lock; held() then reports false.
    if (::flock(fd_, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
        setLastError(ERROR_ACCESS_DENIED);
    }
}

VolumeUse::~VolumeUse() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::shared_ptr<DeviceObject> makeVolumeDevice(char letter, std::shared_ptr<DeviceObject> inner) {
    if (!inner) {
        return nullptr;
    }
    return std::make_shared<VolumeDevice>(letter, std::move(inner));
}

} // namespace platform
