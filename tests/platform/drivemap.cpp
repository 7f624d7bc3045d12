// The drive map: letters, kinds, plugging emulated drives, host disks, device paths.
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "emulator/emulateddrive.h"
#include "platform/devicebindings.h"
#include "platform/drivemap.h"
#include "platform/drives.h"
#include "platform/emulatedendpoint.h"
#include "platform/fileapi.h"
#include "platform/handles.h"
#include "platform/lasterror.h"
#include "platform/volumes.h"
#include "support/tempprefix.h"

namespace {

using platform::DriveKind;
using platform::DriveMap;

class DriveMapTest : public ::testing::Test {
protected:
    // Runs before every test in this fixture and in HostDiskTest, whose SetUp calls it first, so
    // each test starts from the drive map as installed, holding only drive C.
    void SetUp() override { platform::installDriveMap(); }
    // Both resolvers are set back to empty functions after each test, so no resolver this test
    // left in place is still in use when the next test's SetUp runs.
    void TearDown() override {
        platform::setVolumeResolver({});
        platform::setDeviceResolver({});
    }
    // Makes an 8192-sector emulated drive image in the scratch folder with the given drive id. The
    // path is returned even when creation fails, because gtest's ASSERT macros only work in
    // functions returning void; the failure is still recorded by EXPECT_TRUE.
    std::string newDrive(const std::string& name, const std::string& id = "ID1") {
        std::string path = scratch(name);
        emulator::CreateOptions o;
        o.sectors = 8192;
        o.driveId = id;
        std::string error;
        EXPECT_TRUE(emulator::EmulatedDrive::create(path, o, error)) << error;
        return path;
    }
    // mkdir's result is ignored, so asking twice for the same name reuses the existing folder.
    std::string folder(const std::string& name) {
        std::string path = scratch(name);
        ::mkdir(path.c_str(), 0755);
        return path;
    }
    // Owns the test's temporary folder: root() is its top, driveC() is what letter C maps to, and
    // prefix() is the folder that holds the map file.
    testsupport::TempPrefix prefix;
    // A path in a scratch folder of the test's temporary folder (outside the prefix).
    std::string scratch(const std::string& name) const {
        ::mkdir((prefix.root() + "/scratch").c_str(), 0755);
        // The scratch folder is made again on each call and any error is ignored, so only the
        // first call creates it and no caller has to make it first.
        return prefix.root() + "/scratch/" + name;
    }
};

// In a fresh map only C exists. getLogicalDrives gives one bit per letter counted from A, so C
// alone is 1 << 2 = 4. getDriveType accepts a lowercase letter and leaves off the trailing
// backslash, and it reports a letter with nothing mapped as DRIVE_NO_ROOT_DIR.
TEST_F(DriveMapTest, CIsAlwaysDriveC) {
    auto entries = DriveMap::entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].letter, 'C');
    EXPECT_EQ(entries[0].kind, DriveKind::Fixed);
    EXPECT_EQ(entries[0].target, prefix.driveC());
    EXPECT_EQ(platform::getLogicalDrives(), 1u << 2);
    EXPECT_EQ(platform::getDriveType("C:\\"), platform::DRIVE_FIXED);
    EXPECT_EQ(platform::getDriveType("c:"), platform::DRIVE_FIXED);
    EXPECT_EQ(platform::getDriveType("D:\\"), platform::DRIVE_NO_ROOT_DIR);
}

// Letter 0 asks for the lowest free letter above C: D, then E, then F. F is taken even after H was
// asked for by name, so a gap below is filled before anything past the highest letter is used. A
// lowercase 'h' is accepted and returned as 'H'.
TEST_F(DriveMapTest, PluggedDrivesTakeFreeLettersAndTypes) {
    std::string error;
    EXPECT_EQ(DriveMap::mapCdRom(folder("cd"), 0, error), 'D') << error;
    EXPECT_EQ(DriveMap::plugEmulated(newDrive("a.img"), 0, error), 'E') << error;
    EXPECT_EQ(DriveMap::plugEmulated(newDrive("b.img"), 'h', error), 'H') << error;
    EXPECT_EQ(DriveMap::plugEmulated(newDrive("c.img"), 0, error), 'F') << error;

    // C, D, E, F and H give 4 + 8 + 16 + 32 + 128 = 188.
    EXPECT_EQ(platform::getLogicalDrives(),
              (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 7));
    EXPECT_EQ(platform::getDriveType("D:\\"), platform::DRIVE_CDROM);
    EXPECT_EQ(platform::getDriveType("E:\\"), platform::DRIVE_REMOVABLE);
    EXPECT_EQ(platform::getDriveType("h:"), platform::DRIVE_REMOVABLE);

    ASSERT_TRUE(DriveMap::unplug('E', error)) << error;
    EXPECT_EQ(platform::getDriveType("E:\\"), platform::DRIVE_NO_ROOT_DIR);
    // Once E is unplugged it is again the lowest free letter, so the next automatic plug reuses
    // it.
    EXPECT_EQ(DriveMap::plugEmulated(newDrive("d.img"), 0, error), 'E') << error;
}

// Every refused mapping returns 0 and fills the error text. Plugging an image that is already
// mapped is refused even when no letter is given. A CD-ROM mapping needs a folder, so an image
// file is turned down.
TEST_F(DriveMapTest, RefusedMappings) {
    std::string image = newDrive("a.img");
    std::string error;
    ASSERT_EQ(DriveMap::plugEmulated(image, 'E', error), 'E') << error;
    struct Case {
        const char* name;
        std::function<char(std::string&)> act;
    };
    const Case cases[] = {
        {"letter in use",
         [&](std::string& e) { return DriveMap::plugEmulated(newDrive("b.img"), 'E', e); }},
        {"C is drive_c",
         [&](std::string& e) { return DriveMap::plugEmulated(newDrive("c.img"), 'C', e); }},
        {"not a letter",
         [&](std::string& e) { return DriveMap::plugEmulated(newDrive("d.img"), '7', e); }},
        {"same drive twice", [&](std::string& e) { return DriveMap::plugEmulated(image, 0, e); }},
        {"no such drive",
         [&](std::string& e) { return DriveMap::plugEmulated(scratch("none.img"), 0, e); }},
        {"CD-ROM not a folder", [&](std::string& e) { return DriveMap::mapCdRom(image, 0, e); }},
    };
    // A new error string for each case keeps a message left by an earlier case from passing the
    // non-empty check.
    for (const Case& c : cases) {
        std::string e;
        EXPECT_EQ(c.act(e), 0) << c.name;
        EXPECT_FALSE(e.empty()) << c.name;
    }
    EXPECT_FALSE(DriveMap::unplug('Q', error));
    // Only C and the E plugged above remain, so no refused call left an entry behind.
    EXPECT_EQ(DriveMap::entries().size(), 2u);
}

TEST_F(DriveMapTest, DamagedMapLinesAreSkipped) {
    ::mkdir(prefix.prefix().c_str(), 0755);
    // The temporary ofstream is destroyed at the end of the statement, which flushes and closes
    // the file before entries() reads it.
    std::ofstream(DriveMap::filePath()) << "# comment\n"
                                        << "E: emulated /nowhere/a.img\n"
                                        << "E: cdrom /tmp\n"  // letter taken twice
                                        << "C: cdrom /tmp\n"  // C: is drive_c
                                        << "G: floppy /tmp\n" // unknown kind
                                        << "garbage\n"
                                        << "H: cdrom /path with spaces\n";
    auto entries = DriveMap::entries();
    // C, the first E and H survive. The E entry is kept though its image path does not exist. The
    // second E, the C line, the unknown kind and the garbage line are dropped.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].letter, 'E');
    EXPECT_EQ(entries[1].kind, DriveKind::Emulated);
    // The target is everything after the kind, so its spaces are kept.
    EXPECT_EQ(entries[2].target, "/path with spaces");
}

// Plugging clears the drive's wrong-password count and media-offline flag but keeps write protect.
// Unplugging ends the login. Both leave the change in the image's stored state, where readState
// sees it.
TEST_F(DriveMapTest, UnplugAndPlugStartTheDrivesSessionAfresh) {
    std::string image = newDrive("a.img");
    std::string error;
    emulator::EmulatedDrive drive(image);
    ASSERT_TRUE(drive.modify(
        [](emulator::DriveState& s) {
            s.wrongPasswords = 5;
            s.mediaOffline = true;
            s.writeProtect = true;
        },
        error));
    // D is the lowest free letter, since the map holds only C.
    ASSERT_EQ(DriveMap::plugEmulated(image, 0, error), 'D') << error;
    emulator::DriveState s;
    ASSERT_TRUE(drive.readState(s, error));
    EXPECT_EQ(s.wrongPasswords, 0u);
    EXPECT_FALSE(s.mediaOffline);
    EXPECT_TRUE(s.writeProtect); // kept by the drive
    ASSERT_TRUE(drive.modify([](emulator::DriveState& st) { st.loggedIn = true; }, error));
    ASSERT_TRUE(DriveMap::unplug('D', error));
    ASSERT_TRUE(drive.readState(s, error));
    EXPECT_FALSE(s.loggedIn);
}

TEST_F(DriveMapTest, DevicePathsOpenTheMappedDrive) {
    std::string error;
    ASSERT_EQ(DriveMap::plugEmulated(newDrive("a.img"), 'E', error), 'E');
    // The C++ literal is the device path \\.\e:, and a lowercase letter opens the drive mapped at
    // E.
    platform::Handle h = platform::createFile("\\\\.\\e:");
    ASSERT_NE(h, platform::INVALID_HANDLE_VALUE);
    EXPECT_TRUE(platform::closeHandle(h));

    EXPECT_EQ(platform::createFile("\\\\.\\F:"), platform::INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::getLastError(), platform::ERROR_FILE_NOT_FOUND);
    // C maps to a host folder rather than a device, so the device path to it does not open.
    EXPECT_EQ(platform::createFile("\\\\.\\C:"), platform::INVALID_HANDLE_VALUE);

    platform::VolumeTarget t = platform::resolveVolume('e');
    ASSERT_EQ(t.kind, platform::VolumeTarget::Kind::Device);
    EXPECT_EQ(t.driveType, platform::DRIVE_REMOVABLE);
    auto endpoint = t.openEndpoint();
    ASSERT_NE(endpoint, nullptr);
    const std::uint8_t tur[6] = {};
    platform::ScsiExchange x;
    x.cdb = tur;
    x.cdbLength = 6;
    ASSERT_TRUE(endpoint->execute(x));
    // Status 0 is the SCSI GOOD status, so the emulated drive answered the all-zero six-byte CDB
    // without error.
    EXPECT_EQ(x.status, 0);

    platform::VolumeTarget c = platform::resolveVolume('C');
    EXPECT_EQ(c.kind, platform::VolumeTarget::Kind::HostFolder);
    EXPECT_EQ(c.hostPath, prefix.driveC());
}

// The signature returns to its earlier value once the drive is unplugged, so it follows what the
// map holds, not how many changes were made.
TEST_F(DriveMapTest, SignatureChangesWithTheMap) {
    std::string before = DriveMap::signature();
    std::string error;
    char letter = DriveMap::plugEmulated(newDrive("a.img"), 0, error);
    std::string plugged = DriveMap::signature();
    EXPECT_NE(before, plugged);
    ASSERT_TRUE(DriveMap::unplug(letter, error));
    EXPECT_EQ(DriveMap::signature(), before);
}

// A block-device list with one disk of each sort.
class HostDiskTest : public DriveMapTest {
protected:
    // Builds one fake sysfs disk: a device folder holding removable and size files, with a symlink
    // named after the disk in sysBlock pointing at it. A scanner can tell a USB disk only by the
    // usb1 part of the link target.
    void addDisk(const std::string& name, const std::string& removable, const std::string& size,
                 bool usb) {
        // sysfs links each disk to its device; a USB disk's device path runs through a USB port.
        std::string real = scratch(std::string("devices-") + (usb ? "usb1-1-" : "ata1-") + name);
        if (usb) {
            real = scratch("devices/pci0/usb1/1-1/" + name);
            // The nested USB path needs every parent folder, which a single mkdir call cannot
            // make, so the shell runs mkdir -p.
            ASSERT_EQ(std::system(("mkdir -p " + real).c_str()), 0);
        } else {
            ::mkdir(real.c_str(), 0755);
        }
        std::ofstream(real + "/removable") << removable << "\n";
        std::ofstream(real + "/size") << size << "\n";
        // An ASSERT failure here only returns from addDisk, and the SetUp that called it goes on.
        ASSERT_EQ(::symlink(real.c_str(), (sysBlock + "/" + name).c_str()), 0);
    }
    void SetUp() override {
        DriveMapTest::SetUp();
        sysBlock = scratch("block");
        ::mkdir(sysBlock.c_str(), 0755);
        addDisk("sda", "0", "1000000", false); // the system disk
        addDisk("sdb", "1", "64000", false);   // a removable disk
        addDisk("sdc", "0", "64000", true);    // a USB disk that says it is fixed
        addDisk("sdd", "1", "0", false);       // a card reader without a card
        addDisk("loop0", "0", "100", false);
        // The mount table names devices by number: sysfs gives each disk and partition its own.
        std::ofstream(sysBlock + "/sda/dev") << "8:0\n";
        std::ofstream(sysBlock + "/sdb/dev") << "8:16\n";
        ::mkdir((sysBlock + "/sdb/sdb1").c_str(), 0755);
        std::ofstream(sysBlock + "/sdb/sdb1/dev") << "8:17\n";
        std::ofstream(sysBlock + "/sdb/sdb1/partition") << "1\n";
        mounts = scratch("mountinfo");
        // Mount points in mountinfo write a space as the octal escape \040. Devices are matched by
        // major:minor, so sdb's mount is found through its partition's 8:17, not through the
        // disk's own 8:16.
        std::ofstream(mounts) << "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                              << "40 21 8:17 / /media/my\\040stick rw - vfat /dev/sdb1 rw\n";
    }
    std::string sysBlock, mounts;
};

TEST_F(HostDiskTest, RemovableAndUsbDisksWithMediaAreFound) {
    auto disks = platform::scanHostDisks(sysBlock, mounts);
    // Only sdb, which is removable with a nonzero size, and sdc, a USB disk, are found. sda is
    // fixed, sdd has size 0, and loop0 is neither. The results are in name order.
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[0].node, "/dev/sdb");
    // The mount point is taken from the partition, with the \040 escape turned back into a space.
    EXPECT_EQ(disks[0].mountPoint, "/media/my stick");
    EXPECT_EQ(disks[1].node, "/dev/sdc");
    EXPECT_EQ(disks[1].mountPoint, "");
}

TEST_F(HostDiskTest, HostDisksTakeTheNextFreeLetters) {
    std::string error;
    ASSERT_EQ(DriveMap::plugEmulated(newDrive("a.img"), 'D', error), 'D');
    ASSERT_EQ(DriveMap::plugEmulated(newDrive("b.img"), 'F', error), 'F');
    ::setenv("ZENTRIK_SYS_BLOCK", sysBlock.c_str(), 1);
    auto entries = DriveMap::entries();
    ::setenv("ZENTRIK_SYS_BLOCK", (prefix.root() + "/no-host-disks").c_str(), 1);
    // C, D, F and the two host disks make five entries. The disks fill E and G, the free letters
    // left after D and F were taken by name.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[2].letter, 'E');
    EXPECT_EQ(entries[2].kind, DriveKind::RealDisk);
    EXPECT_EQ(entries[2].target, "/dev/sdb");
    EXPECT_EQ(entries[4].letter, 'G');
    EXPECT_EQ(entries[4].target, "/dev/sdc");
}

} // namespace
