#pragma once
// Where plug and unplug reach the main window from: the drive map of the prefix (an emulated
// drive plugged or unplugged by zentrikctl in another process, a folder mapped as CD-ROM) and
// the kernel's block-device events through udev (a real USB disk). A thread waits on both and
// calls the window's device-change handler whenever the set of drive letters may have changed.
// Without udev only the drive map is watched (it also lists the host's removable disks, so a
// real disk is still seen, a poll period later).
#include <functional>
#include <memory>

namespace shell {

class DeviceChangeSource {
public:
    // Called from the source's thread; the window carries it over to its own thread.
    using Handler = std::function<void()>;

    // `pollMs`: how often the drive map is compared when nothing wakes the thread earlier.
    explicit DeviceChangeSource(Handler handler, int pollMs = 1000);
    ~DeviceChangeSource();
    DeviceChangeSource(const DeviceChangeSource&) = delete;
    DeviceChangeSource& operator=(const DeviceChangeSource&) = delete;

    // Starts the thread; false when it cannot be started. The drive map as it is now counts as
    // seen.
    bool start();
    void stop();
    // True when kernel events come through udev (else the drive map is polled alone).
    bool kernelEvents() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    Handler handler_;
    int pollMs_;
};

} // namespace shell
