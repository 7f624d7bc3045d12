// Which partitions of a disk are mounted where, from a sysfs tree and a mount table laid out as
// files, and the mount table's escapes.
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/mountinfo.h"
#include "support/tempprefix.h"

namespace {

using platform::diskMounts;
using platform::zoneMountPoint;

TEST(MountInfo, EscapesAreUndone) {
    const struct {
        const char* field;
        const char* text;
    } cases[] = {
        {"/media/my\\040stick", "/media/my stick"},
        {"/a\\011tab\\012line", "/a\ttab\nline"},
        {"/back\\134slash", "/back\\slash"},
        {"/trailing\\04", "/trailing\\04"},   // cut short: kept as written
        {"/not\\999octal", "/not\\999octal"}, // not octal digits
        {"/plain", "/plain"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::unescapeMountField(c.field), c.text) << c.field;
    }
}

class DiskMountsTest : public ::testing::Test {
protected:
    void SetUp() override {
        sys = prefix.root() + "/block";
        ::mkdir(sys.c_str(), 0755);
        // A disk with three partitions (the second unmounted) and one without any.
        addDevice("sdb", "", "8:16", 0);
        addDevice("sdb", "sdb1", "8:17", 1);
        addDevice("sdb", "sdb2", "8:18", 2);
        addDevice("sdb", "sdb3", "8:19", 3);
        addDevice("nvme0n1", "", "259:0", 0);
        addDevice("nvme0n1", "nvme0n1p5", "259:5", 5);
        addDevice("sdc", "", "8:32", 0);
        mountInfo = prefix.root() + "/mountinfo";
        std::ofstream(mountInfo)
            << "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
            // A bind mount of a folder of sdb3, listed before the whole file system.
            << "50 21 8:19 /photos /srv/photos rw - vfat /dev/sdb3 rw\n"
            << "51 21 8:19 / /media/me/VELMO\\040SECURE rw shared:7 master:2 - vfat /dev/sdb3 rw\n"
            << "52 21 8:17 / /media/me/Tab\\011and\\134back rw - vfat /dev/sdb1 rw\n"
            << "53 21 259:5 / /mnt/nvme rw - ext4 /dev/nvme0n1p5 rw\n"
            << "54 21 8:32 / /media/whole rw - vfat /dev/sdc rw\n"
            << "damaged line without fields\n"
            << "55 21 8:18 / /no/separator rw ext4 /dev/sdb2 rw\n";
    }
    void addDevice(const std::string& disk, const std::string& part, const std::string& dev,
                   int number) {
        std::string folder = sys + "/" + disk + (part.empty() ? "" : "/" + part);
        ::mkdir(folder.c_str(), 0755);
        std::ofstream(folder + "/dev") << dev << "\n";
        std::ofstream(folder + "/size") << "2048\n";
        if (number > 0) {
            std::ofstream(folder + "/partition") << number << "\n";
        }
    }
    testsupport::TempPrefix prefix;
    std::string sys, mountInfo;
};

TEST_F(DiskMountsTest, EveryMountedPartitionInPartitionOrder) {
    auto mounts = diskMounts("sdb", sys, mountInfo);
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].part.node, "/dev/sdb1");
    EXPECT_EQ(mounts[0].mountPoint, "/media/me/Tab\tand\\back");
    // The whole file system of sdb3 comes before the bind mount of one of its folders.
    EXPECT_EQ(mounts[1].part.number, 3u);
    EXPECT_EQ(mounts[1].mountPoint, "/media/me/VELMO SECURE");
    EXPECT_TRUE(mounts[1].whole);
    EXPECT_EQ(mounts[2].mountPoint, "/srv/photos");
    EXPECT_FALSE(mounts[2].whole);
    // The line without its separator does not count: sdb2 is not mounted.
    for (const auto& m : mounts) {
        EXPECT_NE(m.part.number, 2u);
    }
}

TEST_F(DiskMountsTest, TheZoneIsTheFirstMountedPartitionOrTheWholeDisk) {
    EXPECT_EQ(zoneMountPoint("sdb", sys, mountInfo), "/media/me/Tab\tand\\back");
    EXPECT_EQ(zoneMountPoint("nvme0n1", sys, mountInfo), "/mnt/nvme"); // any partition number
    EXPECT_EQ(zoneMountPoint("sdc", sys, mountInfo), "/media/whole");  // no partition sector
    EXPECT_EQ(zoneMountPoint("sdd", sys, mountInfo), "");              // unknown to sysfs
    // Only sdb3 mounted: its whole mount, not the bind mount listed first.
    std::ofstream(mountInfo) << "50 21 8:19 /photos /srv/photos rw - vfat /dev/sdb3 rw\n"
                             << "51 21 8:19 / /media/S rw - vfat /dev/sdb3 rw\n";
    EXPECT_EQ(zoneMountPoint("sdb", sys, mountInfo), "/media/S");
    std::ofstream(mountInfo) << "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    EXPECT_EQ(zoneMountPoint("sdb", sys, mountInfo), ""); // nothing mounted
}

TEST_F(DiskMountsTest, PartitionsComeFromSysfsInNumberOrder) {
    // A partition node named by the device manager differs from its sysfs name.
    std::ofstream(sys + "/sdb/sdb2/uevent") << "MAJOR=8\nMINOR=18\nDEVNAME=disk/velmo2\n";
    auto parts = platform::diskParts("sdb", sys);
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].number, 0u);
    EXPECT_EQ(parts[0].node, "/dev/sdb");
    EXPECT_EQ(parts[1].node, "/dev/sdb1");
    EXPECT_EQ(parts[2].node, "/dev/disk/velmo2");
    EXPECT_EQ(parts[3].minor, 19u);
    EXPECT_TRUE(platform::diskParts("../etc", sys).empty());
}

} // namespace
