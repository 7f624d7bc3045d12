#pragma once
// The desktop's system services the drive work needs, reached over D-Bus: the disk service
// (udisks2) that mounts, unmounts and rescans disks, and the login manager (logind) that keeps
// the machine awake. Each call says plainly when the service is not there (a container, a
// minimal machine); none waits longer than its time-out. Tests put a stand-in in its place.
#include <memory>
#include <string>

namespace platform {

struct BusResult {
    bool ok = false;
    bool absent = false; // the bus or the service is not there
    std::string message; // why not, for the user
};

class DesktopBus {
public:
    virtual ~DesktopBus() = default;
    // Unmounts the file system on a partition node ("/dev/sdb1").
    virtual BusResult unmount(const std::string& node) = 0;
    // Mounts the file system on a partition node; `mountPoint` is where it went.
    virtual BusResult mount(const std::string& node, std::string& mountPoint) = 0;
    // Has the partition table of a disk node ("/dev/sdb") read again.
    virtual BusResult rescan(const std::string& node) = 0;
    // Holds off sleep and idle (`what` "sleep:idle") while the returned descriptor is open;
    // `fd` is -1 when the result is not ok.
    virtual BusResult inhibit(const std::string& what, const std::string& why, int& fd) = 0;
};

// The bus in use: the system bus through sd-bus unless a stand-in was set.
std::shared_ptr<DesktopBus> desktopBus();
// Sets a stand-in; null returns to the system bus.
void setDesktopBus(std::shared_ptr<DesktopBus> bus);
// The system bus implementation (sd-bus), made afresh.
std::shared_ptr<DesktopBus> makeSystemDesktopBus();

// The object path udisks2 gives a block device: "/dev/sdb1" ->
// "/org/freedesktop/UDisks2/block_devices/sdb1", other characters than letters, digits and '_'
// written as "_xx" (hexadecimal).
std::string udisksBlockPath(const std::string& node);

} // namespace platform
