// Finding the product's drives: the probe of each removable letter, the device list, selection,
// the device handle, the volume lock and disk space.
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "device/commands.h"
#include "device/discovery.h"
#include "emulator/emulateddrive.h"
#include "platform/devicebindings.h"
#include "platform/drivemap.h"
#include "platform/drives.h"
#include "platform/fileapi.h"
#include "platform/lasterror.h"
#include "platform/volumes.h"
#include "support/recordingendpoint.h"
#include "support/tempprefix.h"

namespace {

using device::DeviceList;
using device::DriveContext;

// Each test starts from a freshly installed drive map. TearDown clears both resolvers and turns
// the extended disk-space call back on, so a test that changes them leaves nothing behind for the
// next.
class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override { platform::installDriveMap(); }
    void TearDown() override {
        platform::setVolumeResolver({});
        platform::setDeviceResolver({});
        platform::setDiskFreeSpaceExAvailable(true);
    }
    // Creates and plugs an emulated drive; returns its letter.
    char plug(const std::string& id, const std::string& firmware = "3.02.000", char letter = 0) {
        // The image is named after the id in the scratch folder, so a test can reopen the same
        // file with scratch(id + ".img") and change the drive's state after plugging it.
        std::string path = scratch(id + ".img");
        emulator::CreateOptions o;
        o.sectors = 4096;
        o.firmware = firmware;
        o.driveId = id;
        std::string error;
        EXPECT_TRUE(emulator::EmulatedDrive::create(path, o, error)) << error;
        // A letter of 0 lets the drive map choose one. A result of 0 means the plug failed, with
        // the reason in error.
        char got = platform::DriveMap::plugEmulated(path, letter, error);
        EXPECT_NE(got, 0) << error;
        return got;
    }
    // identityText is a C string; copying it into std::string lets comparisons print readable
    // text.
    std::string idOf(const device::DeviceEntry& e) { return std::string(e.identityText); }

    testsupport::TempPrefix prefix;
    // A path in a scratch folder of the test's temporary folder (outside the prefix).
    std::string scratch(const std::string& name) const {
        ::mkdir((prefix.root() + "/scratch").c_str(), 0755);
        return prefix.root() + "/scratch/" + name;
    }
    DriveContext drive;
    DeviceList list;
};

// FirmwareQualifies reads the 8-character version at offset 20 of a 512-byte identity block. The
// cases bracket 3.01.024 at each of its three fields: 3.01.023, 3.01.000 and 3.00.999 are refused,
// while 3.01.100, 3.02.000 and 4.00.000 are accepted.
TEST_F(DiscoveryTest, FirmwareVersions) {
    struct Case {
        const char* version;
        bool accepted;
    };
    const Case cases[] = {
        {"3.01.023", false}, {"3.01.024", true}, {"3.02.000", true}, {"3.00.999", false},
        {"2.99.999", false}, {"4.00.000", true}, {"3.01.100", true}, {"3.01.000", false},
    };
    for (const Case& c : cases) {
        std::uint8_t block[512] = {};
        std::memcpy(block + 20, c.version, 8);
        EXPECT_EQ(device::FirmwareQualifies(block), c.accepted) << c.version;
    }
    // A non-digit in the version makes the block fail, even though the other fields would pass.
    std::uint8_t garbage[512] = {};
    std::memcpy(garbage + 20, "3.0x.999", 8);
    EXPECT_FALSE(device::FirmwareQualifies(garbage));
}

// Three drives are plugged and only the two with firmware at or above 3.01.024 are listed, in plug
// order. DeviceLine formats an entry as "K3-USB (id) - X:".
TEST_F(DiscoveryTest, OnlyDrivesWithNewEnoughFirmwareAreListed) {
    plug("OLD", "3.01.023");
    char e = plug("JUSTNEW", "3.01.024");
    char f = plug("NEWER", "3.02.000");
    device::DiscoverDevices(drive, list);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(idOf(list.entries[0]), "JUSTNEW");
    EXPECT_EQ(list.entries[0].driveLetter, e);
    EXPECT_EQ(idOf(list.entries[1]), "NEWER");
    EXPECT_EQ(list.entries[1].driveLetter, f);
    EXPECT_EQ(device::DeviceLine(list.entries[1]), std::string("K3-USB (NEWER) - ") + f + ":");
    // Discovery leaves no device handle open behind it.
    EXPECT_EQ(drive.handleOpen, 0);
}

// The other maker's disk answers TEST UNIT READY (00h) and INQUIRY (12h) and is then dropped. The
// recorded command list proves that nothing further was sent to it.
TEST_F(DiscoveryTest, AnotherMakersDiskGetsNoVendorCommand) {
    char mine = plug("MINE");
    char theirs = plug("THEIRS"); // a removable letter, answered by another maker's disk below
    auto disk = std::make_shared<testsupport::RecordingEndpoint>();
    std::vector<std::uint8_t> inquiry(36, ' ');
    inquiry[0] = 0;
    inquiry[1] = 0x80;
    std::memcpy(&inquiry[8], "ACME    Flash Disk      1.00", 28);
    disk->script({});                                            // TEST UNIT READY
    disk->script(testsupport::ScriptedReply::withData(inquiry)); // INQUIRY
    testsupport::bindRecordingEndpoint(theirs, disk);
    device::DiscoverDevices(drive, list);
    platform::unbindDeviceLetter(theirs);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.entries[0].driveLetter, mine);
    auto commands = disk->commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].cdb[0], 0x00);
    EXPECT_EQ(commands[1].cdb[0], 0x12);
}

// The inquiry holds the high-bit form of "CV" at offset 20. The identity reply holds an accepted
// version at 20 and the text "HIGHBIT" at 64. Seeing "HIGHBIT" listed proves that the third
// scripted reply was read, so the prefix matched.
TEST_F(DiscoveryTest, ModelPrefixIsSoughtInThePrintableForm) {
    // Bytes with the high bit set still read as "CV" once the low 7 bits are kept.
    char letter = plug("SHADOW");
    auto disk = std::make_shared<testsupport::RecordingEndpoint>();
    std::vector<std::uint8_t> inquiry(36, 0);
    inquiry[20] = 'C' | 0x80;
    inquiry[21] = 'V' | 0x80;
    std::vector<std::uint8_t> identity(512, 0);
    std::memcpy(&identity[20], "3.05.001", 8);
    std::memcpy(&identity[100], "Corvane USB Mass Storage", 24);
    std::memcpy(&identity[64], "HIGHBIT", 7);
    disk->script({});
    disk->script(testsupport::ScriptedReply::withData(inquiry));
    disk->script(testsupport::ScriptedReply::withData(identity));
    testsupport::bindRecordingEndpoint(letter, disk);
    device::DiscoverDevices(drive, list);
    platform::unbindDeviceLetter(letter);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(idOf(list.entries[0]), "HIGHBIT");
}

// The drives are changed after plugging by reopening their images: one has its media offline, the
// other answers with a check condition. Each fails a probe step, so only GOOD is listed.
TEST_F(DiscoveryTest, DrivesFailingAProbeStepAreSkipped) {
    char offline = plug("OFFLINE");
    char broken = plug("BROKEN");
    char good = plug("GOOD");
    std::string error;
    ASSERT_TRUE(emulator::EmulatedDrive(scratch("OFFLINE.img"))
                    .modify([](emulator::DriveState& s) { s.mediaOffline = true; }, error));
    ASSERT_TRUE(
        emulator::EmulatedDrive(scratch("BROKEN.img"))
            .modify([](emulator::DriveState& s) { s.faults.checkConditionId = 193; }, error));
    device::DiscoverDevices(drive, list);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.entries[0].driveLetter, good);
    EXPECT_NE(offline, good);
    EXPECT_NE(broken, good);
}

// Eleven qualifying drives are plugged. The list stops at kMaxDevices and keeps the first ten in
// plug order, and append on a full list returns false.
TEST_F(DiscoveryTest, ElevenDrivesListTen) {
    std::vector<char> letters;
    for (int i = 0; i < 11; ++i) {
        letters.push_back(plug("D" + std::to_string(i)));
    }
    device::DiscoverDevices(drive, list);
    ASSERT_EQ(list.count, device::kMaxDevices);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(list.entries[i].driveLetter, letters[i]);
        EXPECT_EQ(idOf(list.entries[i]), "D" + std::to_string(i));
    }
    EXPECT_FALSE(list.append(device::DeviceEntry{}));
}

// After SelectDevice with index 1, drive.selected reads 1 and the letter is the second entry's.
// Opening gives a handle that TestUnitReady can use.
TEST_F(DiscoveryTest, SelectOpenAndClose) {
    plug("FIRST");
    char second = plug("SECOND");
    device::DiscoverDevices(drive, list);
    ASSERT_EQ(list.count, 2);

    device::SelectDevice(drive, list, 1);
    EXPECT_EQ(drive.selected, 1);
    EXPECT_EQ(drive.driveLetter, second);
    device::OpenDevice(drive);
    ASSERT_EQ(drive.handleOpen, 1);
    platform::Handle first = drive.deviceHandle;
    EXPECT_EQ(device::TestUnitReady(drive), 0);
    device::OpenDevice(drive); // already open: the same handle
    EXPECT_EQ(drive.deviceHandle, first);
    device::CloseDevice(drive);
    EXPECT_EQ(drive.handleOpen, 0);
    // With the handle closed, TestUnitReady returns -1 rather than reaching the drive.
    EXPECT_EQ(device::TestUnitReady(drive), -1);

    // A rediscovery leaves the selected drive closed: it is opened again afterwards.
    device::OpenDevice(drive);
    ASSERT_EQ(drive.handleOpen, 1);
    device::DiscoverDevices(drive, list);
    EXPECT_EQ(drive.handleOpen, 0);

    // -1, 2 (equal to the count) and 99 are all out of range. Selecting 1 before each one shows
    // that a refused index clears an earlier selection instead of keeping it.
    for (int index : {-1, 2, 99}) {
        device::SelectDevice(drive, list, 1);
        device::SelectDevice(drive, list, index);
        EXPECT_EQ(drive.selected, 0) << index;
    }
    device::OpenDevice(drive); // nothing selected: nothing opened
    EXPECT_EQ(drive.handleOpen, 0);
}

// The drive is unplugged after it is selected. OpenDevice then leaves both handleOpen and
// deviceHandle at 0.
TEST_F(DiscoveryTest, OpenFailsForAnUnpluggedDrive) {
    char letter = plug("GONE");
    device::DiscoverDevices(drive, list);
    device::SelectDevice(drive, list, 0);
    std::string error;
    ASSERT_TRUE(platform::DriveMap::unplug(letter, error));
    device::OpenDevice(drive);
    EXPECT_EQ(drive.handleOpen, 0);
    EXPECT_EQ(drive.deviceHandle, 0);
}

// Unlocking a volume that is not locked returns 0. While a VolumeUse holds the letter, locking is
// refused with ERROR_ACCESS_DENIED. Once it goes out of scope the lock succeeds, and after
// CloseDevice locking reports ERROR_INVALID_HANDLE.
TEST_F(DiscoveryTest, VolumeLock) {
    plug("LOCKED");
    device::DiscoverDevices(drive, list);
    device::SelectDevice(drive, list, 0);
    device::OpenDevice(drive);
    EXPECT_EQ(device::LockVolume(false, drive), 0u); // not locked counts as success
    {
        platform::VolumeUse file(drive.driveLetter);
        EXPECT_EQ(device::LockVolume(true, drive), platform::ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(device::LockVolume(true, drive), 0u);
    EXPECT_EQ(device::LockVolume(false, drive), 0u);
    device::CloseDevice(drive);
    EXPECT_EQ(device::LockVolume(true, drive), platform::ERROR_INVALID_HANDLE);
}

TEST_F(DiscoveryTest, DiskSpaceWithAndWithoutTheExtendedCall) {
    // A folder letter: the host's volume, usually larger than 4 GB, where 32-bit products of the
    // older call's cluster counts would wrap.
    std::string error;
    std::string folder = scratch("cd");
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    ASSERT_EQ(platform::DriveMap::mapCdRom(folder, 'K', error), 'K') << error;
    std::uint64_t available = 0, total = 0, totalFree = 0;
    ASSERT_TRUE(platform::getDiskFreeSpaceEx("K:\\", &available, &total, &totalFree));
    std::uint32_t spc = 0, bps = 0, freeClusters = 0, clusters = 0;
    ASSERT_TRUE(platform::getDiskFreeSpace("K:\\", &spc, &bps, &freeClusters, &clusters));
    // If the older call clamped the cluster count to 0xFFFFFFFF, its product could not equal the
    // extended total, so the comparison below would be meaningless.
    ASSERT_LT(std::uint64_t(clusters), 0xFFFFFFFFull) << "cluster count clamped: not comparable";

    std::uint64_t freeBytes = 0, totalBytes = 0;
    ASSERT_TRUE(device::GetDiskSpace("K:\\", freeBytes, totalBytes));
    EXPECT_EQ(totalBytes, total);
    platform::setDiskFreeSpaceExAvailable(false);
    std::uint64_t fallbackFree = 0, fallbackTotal = 0;
    ASSERT_TRUE(device::GetDiskSpace("K:\\", fallbackFree, fallbackTotal));
    // The multiplication is done in 64 bits. For example, 8 × 512 × 2,000,000 = 8,192,000,000,
    // which would wrap in 32 bits.
    EXPECT_EQ(fallbackTotal, std::uint64_t(spc) * bps * clusters);
    EXPECT_EQ(fallbackTotal, total);

    // Both outputs are set to 1 first, so the check can see that a failed call on an unmapped
    // letter resets them to 0.
    freeBytes = totalBytes = 1;
    EXPECT_FALSE(device::GetDiskSpace("Q:\\", freeBytes, totalBytes));
    EXPECT_EQ(freeBytes, 0u);
    EXPECT_EQ(totalBytes, 0u);
}

// CdRomLetters returns G, K in letter order, even though K was mapped first. RemovableLetter
// counts from 1: 1 is E, 2 is J, and 3 is 0 because there is no third removable letter.
TEST_F(DiscoveryTest, LettersByType) {
    std::string error;
    auto folder = [&](const std::string& name) {
        std::string path = scratch(name);
        EXPECT_EQ(std::system(("mkdir -p '" + path + "'").c_str()), 0);
        return path;
    };
    ASSERT_EQ(platform::DriveMap::mapCdRom(folder("cd1"), 'K', error), 'K');
    ASSERT_EQ(platform::DriveMap::mapCdRom(folder("cd2"), 'G', error), 'G');
    char e = plug("R1", "3.02.000", 'E');
    char j = plug("R2", "3.02.000", 'J');
    EXPECT_EQ(device::CdRomLetters(), (std::vector<char>{'G', 'K'}));
    EXPECT_EQ(device::RemovableLetter(1), e);
    EXPECT_EQ(device::RemovableLetter(2), j);
    EXPECT_EQ(device::RemovableLetter(3), 0);
}

// PrintableForm keeps the low 7 bits. It then shows 00h–1Fh as the character 40h higher and 7Fh as
// '?'. For example, 8Ah becomes 0Ah and then 'J', C3h becomes 'C', and FFh becomes 7Fh and then
// '?'.
TEST_F(DiscoveryTest, PrintableForm) {
    struct Case {
        std::uint8_t byte;
        char shown;
    };
    const Case cases[] = {{0x00, '@'}, {0x1F, '_'}, {0x7F, '?'}, {0x20, ' '}, {'C', 'C'},
                          {0xC3, 'C'}, {0x80, '@'}, {0x8A, 'J'}, {0xFF, '?'}, {0x7E, '~'}};
    for (const Case& c : cases) {
        EXPECT_EQ(device::PrintableForm(&c.byte, 1), std::string(1, c.shown)) << int(c.byte);
    }
    std::uint8_t block[512] = {};
    // The output has one character per input byte, so 512 zero bytes give 512 '@'.
    EXPECT_EQ(device::PrintableForm(block, 512), std::string(512, '@'));
}

} // namespace
