/*
 * Runs one thread that sleeps in poll on an eventfd (the stop signal), on the udev monitor when
 * one could be set up, and on a pollMs timeout. After each wake-up it drains udev events and
 * compares the drive-map signature with the last one seen; either kind of change calls the handler
 * under the shared mutex. stop() sets the stopped flag under that mutex, writes to the eventfd and
 * joins. Once stop() has taken the lock, no new handler call starts.
 */
#include "shell/devicechangesource.h"

#include <atomic>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

#include "platform/drivemap.h"

#ifdef ZENTRIK_HAVE_UDEV
#include <libudev.h>
#endif

namespace shell {

struct DeviceChangeSource::Shared {
    std::mutex mutex;
    bool stopped = false;
    int wake = -1; // eventfd that ends the thread's wait
    bool kernelEvents = false;
    std::thread thread;
};

DeviceChangeSource::DeviceChangeSource(Handler handler, int pollMs)
    : handler_(std::move(handler)), pollMs_(pollMs) {}

DeviceChangeSource::~DeviceChangeSource() {
    stop();
}

bool DeviceChangeSource::kernelEvents() const {
    return shared_ && shared_->kernelEvents;
}

bool DeviceChangeSource::start() {
    // If the source is already started, a second start keeps the running thread.
    if (shared_) {
        return true;
    }
    auto shared = std::make_shared<Shared>();
    shared->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (shared->wake < 0) {
        return false;
    }
    int udevFd = -1;
#ifdef ZENTRIK_HAVE_UDEV
    udev* context = udev_new();
    udev_monitor* monitor = context ? udev_monitor_new_from_netlink(context, "udev") : nullptr;
    if (monitor &&
        udev_monitor_filter_add_match_subsystem_devtype(monitor, "block", nullptr) == 0 &&
        udev_monitor_enable_receiving(monitor) == 0) {
        udevFd = udev_monitor_get_fd(monitor);
        shared->kernelEvents = true;
    } else {
        if (monitor)
            udev_monitor_unref(monitor);
        monitor = nullptr;
    }
#endif
    std::string seen = platform::DriveMap::signature();
    Handler handler = handler_;
    const int pollMs = pollMs_;
    try {
        // The thread holds a raw pointer to the shared state; shared_ keeps that state alive until
        // stop() has joined the thread.
        shared->thread = std::thread([shared = shared.get(), handler, pollMs, udevFd, seen
#ifdef ZENTRIK_HAVE_UDEV
                                      ,
                                      context, monitor
#endif
        ]() mutable {
            for (;;) {
                pollfd fds[2] = {{shared->wake, POLLIN, 0}, {udevFd, POLLIN, 0}};
                // The udev descriptor is polled only when the monitor was set up. A timeout
                // returns 0 and falls through to the drive-map comparison.
                const int ready = ::poll(fds, udevFd >= 0 ? 2 : 1, pollMs);
                if (ready > 0 && (fds[0].revents & POLLIN)) {
                    break;
                }
                bool changed = false;
#ifdef ZENTRIK_HAVE_UDEV
                if (ready > 0 && monitor && (fds[1].revents & POLLIN)) {
                    // Drain what came; any block event may change the letters.
                    while (udev_device* event = udev_monitor_receive_device(monitor)) {
                        udev_device_unref(event);
                        changed = true;
                    }
                }
#endif
                std::string now = platform::DriveMap::signature();
                if (now != seen) {
                    seen = std::move(now);
                    changed = true;
                }
                if (changed) {
                    // The handler runs under the lock, so stop() waits for any call in progress
                    // before setting the flag.
                    std::lock_guard lock(shared->mutex);
                    if (shared->stopped) {
                        break;
                    }
                    handler();
                }
            }
#ifdef ZENTRIK_HAVE_UDEV
            if (monitor)
                udev_monitor_unref(monitor);
            if (context)
                udev_unref(context);
#endif
        });
    } catch (const std::system_error&) {
        ::close(shared->wake);
        return false;
    }
    shared_ = std::move(shared);
    return true;
}

void DeviceChangeSource::stop() {
    if (!shared_) {
        return;
    }
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopped = true;
    }
    const std::uint64_t one = 1;
    // The wake-up is written after the flag is set, so the thread either sees the flag under the
    // lock or is woken by the eventfd.
    [[maybe_unused]] const ssize_t written = ::write(shared_->wake, &one, sizeof one);
    shared_->thread.join();
    ::close(shared_->wake);
    shared_.reset();
}

} // namespace shell
