/*
 * Gathers sysfs facts about the removable and USB disks the drive map reports, and checks what
 * this user may do with a disk's node. The checks cover whether the node opens read-write, which
 * group owns it, whether the process or the account has that group, and whether SCSI commands pass
 * through SG_IO. udevRuleFor turns a described disk into a rule line and the shell commands that
 * install it. unopenableHostDisks combines scanHostDisks with the read-write test of
 * checkNodeAccess.
 */
#include "platform/hostdiskinfo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/drivemap.h"
#include "platform/mountinfo.h"
#include "platform/sgioendpoint.h"

namespace platform {

namespace {

// Takes the first line only and cuts its trailing blanks and line ends; leading spaces stay, and a
// missing file gives an empty string.
std::string readTrimmed(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A udev match value: the characters udev's glob would take as patterns stand for themselves.
std::string globValue(const std::string& text) {
    // Example: a model "DISK*2" becomes "DISK?2"; the '?' still matches the real character in
    // udev's glob, while a literal '*', '[' or quote can no longer widen the match or end the
    // quoted value.
    std::string out;
    for (char c : text) {
        out += (c == '*' || c == '?' || c == '[' || c == '"' || c == '\\') ? '?' : c;
    }
    return out;
}

} // namespace

std::vector<HostDiskInfo> describeHostDisks(const std::string& sysBlockIn,
                                            const std::string& mountInfo) {
    const std::string sysBlock = sysBlockFolder(sysBlockIn);
    std::vector<HostDiskInfo> out;
    for (const HostDisk& disk : scanHostDisks(sysBlock, mountInfo)) {
        HostDiskInfo info;
        info.name = disk.name;
        info.node = disk.node;
        info.mountPoint = disk.mountPoint;
        const std::string base = sysBlock + "/" + disk.name;
        info.vendor = readTrimmed(base + "/device/vendor");
        info.model = readTrimmed(base + "/device/model");
        // The size file counts 512-byte sectors; example: 3906250 sectors give 2000000000 bytes.
        // An unreadable size gives 0.
        info.bytes = std::strtoull(readTrimmed(base + "/size").c_str(), nullptr, 10) * 512;
        // The USB device is the nearest folder above the disk with a vendor and product id.
        char resolved[PATH_MAX];
        // The real path of the block entry runs through the device hierarchy, so walking up one
        // parent at a time reaches the USB device. The loop stops before "/" and leaves the USB
        // fields and serial empty when no parent has both ids.
        if (::realpath(base.c_str(), resolved) != nullptr) {
            std::string folder = resolved;
            while (folder.size() > 1) {
                const std::size_t slash = folder.rfind('/');
                if (slash == std::string::npos || slash == 0) {
                    break;
                }
                folder.resize(slash);
                if (exists(folder + "/idVendor") && exists(folder + "/idProduct")) {
                    info.usbVendorId = readTrimmed(folder + "/idVendor");
                    info.usbProductId = readTrimmed(folder + "/idProduct");
                    info.serial = readTrimmed(folder + "/serial");
                    break;
                }
            }
        }
        out.push_back(std::move(info));
    }
    return out;
}

NodeAccess checkNodeAccess(const std::string& node) {
    NodeAccess access;
    struct stat st {};
    if (::stat(node.c_str(), &st) != 0) {
        access.error = errno;
        return access;
    }
    access.exists = true;
    access.gid = st.st_gid;
    // Example: a node with mode 020660 keeps 0660; the file type bits are dropped, while setuid,
    // setgid and sticky bits are kept.
    access.mode = st.st_mode & 07777;
    if (const group* g = ::getgrgid(st.st_gid)) {
        access.group = g->gr_name;
    } else {
        access.group = std::to_string(st.st_gid);
    }
    // The descriptor is closed at once, because opening is only the test; on failure its errno is
    // kept for the caller.
    const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        access.readWrite = true;
        ::close(fd);
    } else {
        access.error = errno;
    }
    // The effective group and the supplementary groups together tell whether this process holds
    // the group right now.
    access.inGroup = ::getegid() == st.st_gid;
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(static_cast<std::size_t>(count));
        if (::getgroups(count, groups.data()) == count) {
            access.inGroup = access.inGroup ||
                             std::find(groups.begin(), groups.end(), st.st_gid) != groups.end();
        }
    }
    // The account's list from the group database can hold a group the running process lacks, as
    // after being added to a group without logging in again.
    access.groupInAccount = access.inGroup;
    if (const passwd* user = ::getpwuid(::getuid())) {
        // getgrouplist returns -1 and writes the needed count into n when 64 slots are too few;
        // the second call fills the grown vector, and the list is then cut to n entries (at least
        // zero) before the search.
        int n = 64;
        std::vector<gid_t> groups(static_cast<std::size_t>(n));
        if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &n) < 0 && n > 0) {
            groups.resize(static_cast<std::size_t>(n));
            ::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &n);
        }
        groups.resize(static_cast<std::size_t>(std::max(n, 0)));
        access.groupInAccount = access.groupInAccount ||
                                std::find(groups.begin(), groups.end(), st.st_gid) != groups.end();
    }
    return access;
}

UdevRule udevRuleFor(const HostDiskInfo& disk, const std::string& group) {
    UdevRule rule;
    rule.fileName = "/etc/udev/rules.d/70-zentrik-velmo.rules";
    // The disk and its partitions, matched by what the drive says it is; the user at the seat
    // gets access (uaccess), and so does the group.
    std::string match = "SUBSYSTEM==\"block\"";
    // Vendor and model get a trailing '*' so padded or longer attribute values still match;
    // without USB ids the rule relies on SCSI vendor and model alone.
    if (!disk.usbVendorId.empty()) {
        match += ", ATTRS{idVendor}==\"" + globValue(disk.usbVendorId) +
                 "\", ATTRS{idProduct}==\"" + globValue(disk.usbProductId) + "\"";
    }
    if (!disk.vendor.empty()) {
        match += ", ATTRS{vendor}==\"" + globValue(disk.vendor) + "*\"";
    }
    if (!disk.model.empty()) {
        match += ", ATTRS{model}==\"" + globValue(disk.model) + "*\"";
    }
    rule.line = match + ", MODE=\"0660\", GROUP=\"" + group + "\", TAG+=\"uaccess\"";
    // The commands write the rule, reload the rules and replay change events for block devices, so
    // disks already plugged in get the new mode without being reconnected.
    rule.commands = {
        "echo '" + rule.line + "' | sudo tee " + rule.fileName,
        "sudo udevadm control --reload-rules",
        "sudo udevadm trigger --action=change --subsystem-match=block",
    };
    return rule;
}

// Returns errno from open, the ioctl's errno when SG_IO itself failed, EIO when execute fails
// without one, and EIO when the device answered with a nonzero SCSI status.
int checkScsiCommands(const std::string& node) {
    const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    // The lambda records the errno of each SG_IO call in `error`, which execute does not report;
    // it is read only after execute returns false.
    SgIoEndpoint endpoint(fd, [&error](int handle, sg_io_hdr_t& request) {
        const int rc = ::ioctl(handle, SG_IO, &request);
        error = rc < 0 ? errno : 0;
        return rc;
    });
    // INQUIRY: operation 12h, allocation length 36 in byte 4.
    const std::uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
    std::uint8_t data[36] = {};
    ScsiExchange exchange;
    exchange.cdb = cdb;
    exchange.cdbLength = sizeof cdb;
    exchange.direction = ScsiDirection::In;
    exchange.data = data;
    exchange.dataLength = sizeof data;
    exchange.timeoutSeconds = 10;
    // 18 bytes is room for fixed-format sense data.
    exchange.senseCapacity = 18;
    if (!endpoint.execute(exchange)) {
        return error != 0 ? error : EIO;
    }
    return exchange.status == 0 ? 0 : EIO;
}

// Uses the default sysfs and mount table; a node counts as unopenable when the read-write open
// test fails for any reason, a missing node included.
std::vector<std::string> unopenableHostDisks() {
    std::vector<std::string> out;
    for (const HostDisk& disk : scanHostDisks()) {
        if (!checkNodeAccess(disk.node).readWrite) {
            out.push_back(disk.node);
        }
    }
    return out;
}

} // namespace platform
