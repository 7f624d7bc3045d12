/*
 * Creates change watchers for a path's drive: an inotify-based HostNotification for host-folder
 * drives and a polling DriveNotification for device drives. findFirstChangeNotification parses the
 * path and picks the kind from resolveVolume. For host folders it also resolves each component
 * case-insensitively before adding watches. Both classes keep one protocol: once a change is seen,
 * wait returns Signaled until next() clears the flag. cancel() sets a flag that makes every later
 * wait return Cancelled and wakes a blocked one, through an eventfd for inotify and a condition
 * variable for the polled drive.
 */
#include "platform/fileapiwatch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/blockdevicescsi.h"
#include "platform/fatnames.h"
#include "platform/fatvolume.h"
#include "platform/fileapi.h"
#include "platform/fileapibackend.h"
#include "platform/fileapipath.h"
#include "platform/lasterror.h"
#include "platform/volumes.h"

namespace platform {

namespace {

// How often a drive's volume is looked at while a watcher waits on it.
constexpr int DrivePollMs = 250;

// FILE_NAME|SIZE (0x09), for example, gives create, delete, both move halves, delete-self, modify
// and close-write; a filter of 0 gives 0, though watchTree still adds create and move-in.
std::uint32_t inotifyMask(std::uint32_t filter) {
    std::uint32_t mask = 0;
    if (filter & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME))
        mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF;
    if (filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE))
        mask |= IN_MODIFY | IN_CLOSE_WRITE;
    if (filter & FILE_NOTIFY_CHANGE_ATTRIBUTES)
        mask |= IN_ATTRIB;
    return mask;
}

class HostNotification : public ChangeNotification {
public:
    HostNotification(int inotifyFd, int wakeFd, std::uint32_t mask, bool subtree)
        : fd_(inotifyFd), wake_(wakeFd), mask_(mask), subtree_(subtree) {}
    ~HostNotification() override {
        ::close(fd_);
        ::close(wake_);
    }

    // Each watch descriptor maps to its host folder so drain can build a new sub-folder's path;
    // lstat keeps symlinked folders out of the tree, and a folder whose watch fails is skipped
    // along with everything below it.
    void watchTree(const std::string& folder, bool recurse) {
        // Folder creation is always watched so that new sub-folders join the tree.
        int wd = inotify_add_watch(fd_, folder.c_str(), mask_ | IN_CREATE | IN_MOVED_TO);
        if (wd < 0)
            return;
        folders_[wd] = folder;
        if (!recurse)
            return;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (dirent* d = ::readdir(dir)) {
                std::string name = d->d_name;
                if (name == "." || name == "..")
                    continue;
                std::string child = folder + "/" + name;
                struct stat st {};
                if (::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                    watchTree(child, true);
            }
            ::closedir(dir);
        }
    }

    // The loop keeps draining events until signaled_ is set. Events outside mask_, such as the
    // create and move-in added for tree tracking, only loop again. A poll failure other than EINTR
    // returns TimedOut.
    WaitResult wait(int timeoutMs) override {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            if (cancelled_)
                return WaitResult::Cancelled;
            if (signaled_)
                return WaitResult::Signaled;
            // left stays -1 for a negative timeout, which makes poll block until an event or a
            // cancel.
            int left = -1;
            if (timeoutMs >= 0) {
                auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
                // Clamped at 0 so a passed deadline still polls once without blocking.
                left = static_cast<int>(std::max<long long>(0, ms));
            }
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
            int ready = ::poll(fds, 2, left);
            if (ready < 0 && errno != EINTR)
                return WaitResult::TimedOut;
            if (ready > 0 && (fds[0].revents & POLLIN)) {
                drain();
                continue;
            }
            // Reached when only the eventfd woke poll or poll timed out.
            if (cancelled_)
                return WaitResult::Cancelled;
            if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline)
                return WaitResult::TimedOut;
        }
    }

    bool next() override {
        // Events still queued in the inotify descriptor are read by the next wait, so a change
        // made after the signal signals again.
        signaled_ = false;
        return true;
    }

    void cancel() override {
        // cancelled_ is atomic because cancel runs on another thread; the eventfd write makes a
        // blocked poll return.
        cancelled_ = true;
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
    }

private:
    void drain() {
        alignas(inotify_event) char buffer[4096];
        // A single read of at most 4096 bytes; each record is the header plus e->len name bytes,
        // so the offset advances by both.
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        for (ssize_t at = 0; n > 0 && at < n;) {
            auto* e = reinterpret_cast<inotify_event*>(buffer + at);
            if (e->mask & mask_)
                signaled_ = true;
            // Folders created or moved in under a subtree watch are added with their own
            // sub-folders, whether or not the event is in mask_.
            if (subtree_ && (e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)) &&
                e->len > 0) {
                auto it = folders_.find(e->wd);
                if (it != folders_.end())
                    watchTree(it->second + "/" + e->name, true);
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }

    int fd_;
    int wake_;
    std::uint32_t mask_;
    bool subtree_;
    std::map<int, std::string> folders_;
    bool signaled_ = false;
    std::atomic<bool> cancelled_{false};
};

class DriveNotification : public ChangeNotification {
public:
    // The baseline is taken at construction, so a change made before the first wait is still seen.
    explicit DriveNotification(char letter) : letter_(letter) { baseline_ = look(); }

    // Polls look() with the mutex released, since it mounts the volume. With a 600 ms timeout,
    // looks run near 0, 250, 500 and 600 ms, then TimedOut.
    WaitResult wait(int timeoutMs) override {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::unique_lock lock(mutex_);
        while (true) {
            if (cancelled_)
                return WaitResult::Cancelled;
            if (signaled_)
                return WaitResult::Signaled;
            lock.unlock();
            State now = look();
            lock.lock();
            // A differing state becomes the new baseline, so each change signals once.
            if (now != baseline_) {
                baseline_ = now;
                signaled_ = true;
                continue;
            }
            auto step = std::chrono::steady_clock::now() + std::chrono::milliseconds(DrivePollMs);
            if (timeoutMs >= 0 && step > deadline)
                step = deadline;
            // Checked after a look, so the look at the deadline itself can still signal.
            if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline)
                return WaitResult::TimedOut;
            // Sleeps until the next poll step; the predicate ends it early only on cancel.
            wakeup_.wait_until(lock, step, [this] { return cancelled_; });
        }
    }

    bool next() override {
        std::lock_guard lock(mutex_);
        signaled_ = false;
        return true;
    }

    void cancel() override {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        wakeup_.notify_all();
    }

private:
    struct State {
        // Changes made through the file API, as volumeChangeCount counts them.
        std::uint64_t count = 0;
        // The mounted volume's fingerprint, which also catches writes made by another program.
        std::uint64_t hash = 0;
        std::uint32_t error = 0; // a drive going off line or coming back is a change too
        bool operator!=(const State& o) const {
            return count != o.count || hash != o.hash || error != o.error;
        }
    };

    // Mounts the volume afresh on each call; with no endpoint the state carries ERROR_NOT_READY,
    // and with a failed mount it carries that mount's error.
    State look() const {
        State s;
        s.count = volumeChangeCount(letter_);
        VolumeTarget target = resolveVolume(letter_);
        auto endpoint = target.openEndpoint ? target.openEndpoint() : nullptr;
        std::shared_ptr<FatVolume> volume;
        s.error = endpoint
                      ? FatVolume::mount(std::make_shared<ScsiBlockDevice>(endpoint), {}, volume)
                      : ERROR_NOT_READY;
        if (s.error == ERROR_SUCCESS)
            s.error = volume->fingerprint(s.hash);
        return s;
    }

    char letter_;
    State baseline_;
    std::mutex mutex_;
    std::condition_variable wakeup_;
    bool signaled_ = false;
    bool cancelled_ = false;
};

} // namespace

std::unique_ptr<ChangeNotification>
findFirstChangeNotification(const std::string& text, bool watchSubtree, std::uint32_t filter) {
    WindowsPath path;
    if (auto e = parseWindowsPath(text, path)) {
        setLastError(e);
        return nullptr;
    }
    VolumeTarget target = resolveVolume(path.letter);
    // For a device drive, getFileAttributes is the existence check; if it fails, null is returned
    // without this function setting an error.
    if (target.kind == VolumeTarget::Kind::Device) {
        if (getFileAttributes(text) == INVALID_FILE_ATTRIBUTES)
            return nullptr;
        setLastError(ERROR_SUCCESS);
        return std::make_unique<DriveNotification>(path.letter);
    }
    if (target.kind != VolumeTarget::Kind::HostFolder) {
        setLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    // The host folder as the file API resolves it (names match in any case).
    std::string host = target.hostPath;
    // Each component is tried as given first. If stat fails, the folder is listed and
    // fatnames::sameName picks the entry, the last match listed winning. "E:\Docs" over a host
    // entry "docs" resolves to ".../docs".
    for (const auto& component : path.components) {
        std::string next = host + "/" + component;
        struct stat st {};
        if (::stat(next.c_str(), &st) != 0) {
            std::string match;
            if (DIR* dir = ::opendir(host.c_str())) {
                while (dirent* d = ::readdir(dir))
                    if (fatnames::sameName(d->d_name, component))
                        match = d->d_name;
                ::closedir(dir);
            }
            if (match.empty()) {
                setLastError(ERROR_PATH_NOT_FOUND);
                return nullptr;
            }
            next = host + "/" + match;
        }
        host = next;
    }
    struct stat st {};
    // The resolved path must be a folder; a file's path fails here.
    if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        setLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0 || wake < 0) {
        if (fd >= 0)
            ::close(fd);
        if (wake >= 0)
            ::close(wake);
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The watcher now owns both descriptors and closes them in its destructor.
    auto n = std::make_unique<HostNotification>(fd, wake, inotifyMask(filter), watchSubtree);
    n->watchTree(host, watchSubtree);
    setLastError(ERROR_SUCCESS);
    return n;
}

} // namespace platform
