// What the permission doctor and the file manager action learn of a real disk from a sysfs tree
// and a mount table laid out as files: the disk's maker, model and USB identity, the udev rule
// that gives access to it, and the folder to open (mounted through a stand-in disk service when
// nothing is mounted).
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/desktopbus.h"
#include "platform/drivefolder.h"
#include "platform/drivemap.h"
#include "platform/hostdiskinfo.h"
#include "support/tempprefix.h"

namespace {

// Records every node passed to mount and answers with the answer field: a mount point when it is
// set, or an absent-service result with a message when it is empty. The other calls return a
// default BusResult.
class StandInDisks : public platform::DesktopBus {
public:
    std::vector<std::string> mounted;
    std::string answer = "/media/me/VELMO";
    platform::BusResult unmount(const std::string&) override { return {}; }
    platform::BusResult mount(const std::string& node, std::string& point) override {
        mounted.push_back(node);
        platform::BusResult r;
        // An empty answer reports the service as absent; the driveFolder test expects this message
        // to reach its caller.
        if (answer.empty()) {
            r.absent = true;
            r.message = "the service org.freedesktop.UDisks2 is not running";
            return r;
        }
        point = answer;
        r.ok = true;
        return r;
    }
    platform::BusResult rescan(const std::string&) override { return {}; }
    // No descriptor is handed out; fd is set to -1.
    platform::BusResult inhibit(const std::string&, const std::string&, int& fd) override {
        fd = -1;
        return {};
    }
};

class HostDisks : public ::testing::Test {
protected:
    void SetUp() override {
        // A sysfs-like block folder whose sdq entry is a symlink into a device tree, so the reader
        // must follow it and walk up to the USB folder's idVendor, idProduct and serial files.
        sys = prefix.root() + "/block";
        ::mkdir(sys.c_str(), 0755);
        // A USB device with its ids and serial; the disk sits below it.
        const std::string usb = prefix.root() + "/devices/pci0000:00/usb1/1-4";
        const std::string real = usb + "/1-4:1.0/host6/target6:0:0/6:0:0:0/block/sdq";
        // Makes the device attribute folder and the sdq1 partition folder; the single quotes keep
        // the path one argument to the shell.
        ASSERT_EQ(std::system(("mkdir -p '" + real + "/device' '" + real + "/sdq1'").c_str()), 0);
        std::ofstream(usb + "/idVendor") << "1f2a\n";
        std::ofstream(usb + "/idProduct") << "0c3b\n";
        std::ofstream(usb + "/serial") << "VD00012345\n";
        // The vendor and model carry trailing blanks, and the test expects them trimmed.
        std::ofstream(real + "/device/vendor") << "CORVANE \n";
        std::ofstream(real + "/device/model") << "CV-K3 USB DISK  \n";
        std::ofstream(real + "/removable") << "0\n";
        // Size in 512-byte sectors: 2097152 × 512 = 1073741824 bytes, as checked below.
        std::ofstream(real + "/size") << "2097152\n";
        std::ofstream(real + "/dev") << "65:0\n";
        std::ofstream(real + "/sdq1/dev") << "65:1\n";
        std::ofstream(real + "/sdq1/partition") << "1\n";
        ASSERT_EQ(::symlink(real.c_str(), (sys + "/sdq").c_str()), 0);
        mountInfo = prefix.root() + "/mountinfo";
        // Only a disk with device number 8:1 is mounted, so sdq (65:0) and sdq1 (65:1) start
        // unmounted.
        std::ofstream(mountInfo) << "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
        ::setenv("ZENTRIK_SYS_BLOCK", sys.c_str(), 1);
        ::setenv("ZENTRIK_MOUNTINFO", mountInfo.c_str(), 1);
        // Installs the recording bus; TearDown sets it back to nullptr.
        platform::setDesktopBus(bus);
    }
    void TearDown() override {
        platform::setDesktopBus(nullptr);
        ::unsetenv("ZENTRIK_MOUNTINFO");
    }
    testsupport::TempPrefix prefix;
    std::shared_ptr<StandInDisks> bus = std::make_shared<StandInDisks>();
    std::string sys, mountInfo;
};

TEST_F(HostDisks, TheDiskIsDescribedWithoutOpeningIt) {
    const auto disks = platform::describeHostDisks();
    ASSERT_EQ(disks.size(), 1u);
    const platform::HostDiskInfo& d = disks[0];
    EXPECT_EQ(d.node, "/dev/sdq");
    EXPECT_EQ(d.vendor, "CORVANE");
    EXPECT_EQ(d.model, "CV-K3 USB DISK");
    EXPECT_EQ(d.serial, "VD00012345");
    EXPECT_EQ(d.usbVendorId, "1f2a");
    EXPECT_EQ(d.usbProductId, "0c3b");
    // The sysfs size is counted in 512-byte sectors.
    EXPECT_EQ(d.bytes, 2097152ull * 512);
    EXPECT_EQ(d.mountPoint, "");

    const platform::UdevRule rule = platform::udevRuleFor(d, "plugdev");
    EXPECT_EQ(rule.fileName, "/etc/udev/rules.d/70-zentrik-velmo.rules");
    // The vendor and model are matched as prefixes through a trailing '*', so padding in the sysfs
    // text still matches.
    EXPECT_EQ(rule.line, "SUBSYSTEM==\"block\", ATTRS{idVendor}==\"1f2a\", "
                         "ATTRS{idProduct}==\"0c3b\", ATTRS{vendor}==\"CORVANE*\", "
                         "ATTRS{model}==\"CV-K3 USB DISK*\", MODE=\"0660\", GROUP=\"plugdev\", "
                         "TAG+=\"uaccess\"");
    ASSERT_EQ(rule.commands.size(), 3u);
    // The first of the three commands writes the rule file through sudo tee.
    EXPECT_NE(rule.commands[0].find("sudo tee " + rule.fileName), std::string::npos);
    // A model text with udev's pattern characters cannot widen the match.
    platform::HostDiskInfo odd = d;
    odd.model = "DISK*[1]";
    EXPECT_NE(platform::udevRuleFor(odd, "disk").line.find("ATTRS{model}==\"DISK??1]*\""),
              std::string::npos);
}

TEST_F(HostDisks, TheFolderToOpenIsTheZonesMountPointMountedWhenNeeded) {
    platform::installDriveMap();
    const auto entry = platform::DriveMap::find('D');
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->kind, platform::DriveKind::RealDisk);
    std::string folder, message;
    // With mounting not allowed and nothing mounted, driveFolder fails with a "not mounted"
    // message and sends no request to the bus.
    EXPECT_FALSE(platform::driveFolder('D', false, folder, message));
    EXPECT_NE(message.find("not mounted"), std::string::npos);
    EXPECT_TRUE(bus->mounted.empty());
    ASSERT_TRUE(platform::driveFolder('D', true, folder, message)) << message;
    EXPECT_EQ(folder, "/media/me/VELMO");
    // Only the partition sdq1 is mounted, not the whole disk node.
    EXPECT_EQ(bus->mounted, std::vector<std::string>{"/dev/sdq1"}); // the zone's partition

    // Without the disk service: said plainly.
    bus->answer.clear();
    // An empty answer makes the mount fail, and the service message is passed on in message.
    EXPECT_FALSE(platform::driveFolder('D', true, folder, message));
    EXPECT_NE(message.find("UDisks2 is not running"), std::string::npos) << message;

    // Mounted (a space in its name): that folder, nothing asked.
    std::ofstream(mountInfo) << "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                             << "77 21 65:1 / /media/me/VELMO\\040PUBLIC rw - vfat /dev/sdq1 rw\n";
    ::usleep(1100 * 1000); // the drive map keeps the host's disks for a second
    // Cleared so the next check proves that the mounted entry (65:1, with \040 undone into a
    // space) is found without any mount request.
    bus->mounted.clear();
    ASSERT_TRUE(platform::driveFolder('D', true, folder, message)) << message;
    EXPECT_EQ(folder, "/media/me/VELMO PUBLIC");
    EXPECT_TRUE(bus->mounted.empty());
    platform::setVolumeResolver({});
}

TEST(DiskService, ObjectPathsOfBlockDevices) {
    const struct {
        const char* node;
        const char* path;
    } cases[] = {
        {"/dev/sdb1", "/org/freedesktop/UDisks2/block_devices/sdb1"},
        {"/dev/nvme0n1p2", "/org/freedesktop/UDisks2/block_devices/nvme0n1p2"},
        {"/dev/mapper/my-disk", "/org/freedesktop/UDisks2/block_devices/mapper_2fmy_2ddisk"},
        {"/dev/odd_name", "/org/freedesktop/UDisks2/block_devices/odd_name"},
    };
    for (const auto& c : cases) {
        // Each node is named after /dev/, with '/' and '-' written as '_' plus two lowercase hex
        // digits of the character; underscores, letters and digits stay as they are.
        EXPECT_EQ(platform::udisksBlockPath(c.node), c.path) << c.node;
    }
}

} // namespace
