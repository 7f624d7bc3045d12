// Discovery on the ASPI transport: the address scan and the pairing with drive letters.
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "device/discovery.h"
#include "emulator/emulateddrive.h"
#include "platform/aspiservice.h"
#include "platform/devicebindings.h"
#include "platform/drivemap.h"
#include "platform/emulatedendpoint.h"
#include "platform/volumes.h"
#include "support/recordingendpoint.h"
#include "support/tempprefix.h"

namespace {

// The transport is set to ASPI before any discovery. TearDown resets the ASPI service, so devices
// attached in one test are gone in the next.
class AspiDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::installDriveMap();
        drive.transportKind = device::kTransportAspi;
    }
    void TearDown() override {
        platform::aspi::resetService();
        platform::setVolumeResolver({});
        platform::setDeviceResolver({});
    }
    // Only creates the image; each test decides whether to plug it into the drive map, attach it
    // to the service, or both.
    std::string newImage(const std::string& id) {
        std::string path = scratch(id + ".img");
        emulator::CreateOptions o;
        o.sectors = 4096;
        o.driveId = id;
        std::string error;
        EXPECT_TRUE(emulator::EmulatedDrive::create(path, o, error)) << error;
        return path;
    }
    testsupport::TempPrefix prefix;
    // A path in a scratch folder of the test's temporary folder (outside the prefix).
    std::string scratch(const std::string& name) const {
        ::mkdir((prefix.root() + "/scratch").c_str(), 0755);
        return prefix.root() + "/scratch/" + name;
    }
    device::DriveContext drive;
    device::DeviceList list;
};

// In scan order, the drives are found as: the other maker's disk at 0/1/0, SECOND at 0/3/1 and
// FIRST at 2/0/3. The nth qualifying drive found takes the nth removable letter, so SECOND gets E
// although its image was plugged at H.
TEST_F(AspiDiscoveryTest, TheNthDriveFoundTakesTheNthRemovableLetter) {
    std::string error;
    std::string first = newImage("FIRST"), second = newImage("SECOND");
    ASSERT_EQ(platform::DriveMap::plugEmulated(first, 'E', error), 'E');
    ASSERT_EQ(platform::DriveMap::plugEmulated(second, 'H', error), 'H');
    // The test decides the addresses: the drive of H: answers first in the scan order.
    platform::aspi::resetService();
    // Four adapters make adapter 2 part of the scan.
    platform::aspi::setAdapterCount(4);
    platform::aspi::attachDevice(0, 3, 1, std::make_shared<platform::EmulatedEndpoint>(second));
    platform::aspi::attachDevice(2, 0, 3, std::make_shared<platform::EmulatedEndpoint>(first));
    // Another maker's disk at an earlier address: skipped, and no vendor command reaches it.
    auto other = std::make_shared<testsupport::RecordingEndpoint>();
    std::vector<std::uint8_t> inquiry(36, ' ');
    std::memcpy(&inquiry[8], "ACME    Flash Disk      1.00", 28);
    other->script({});
    other->script(testsupport::ScriptedReply::withData(inquiry));
    // Attached at an address scanned before SECOND, so the disk must be skipped before SECOND is
    // paired with E.
    platform::aspi::attachDevice(0, 1, 0, other);

    device::DiscoverDevices(drive, list);
    ASSERT_EQ(list.count, 2);
    EXPECT_STREQ(list.entries[0].identityText, "SECOND");
    EXPECT_EQ(list.entries[0].driveLetter, 'E'); // the first removable letter, whatever the address
    EXPECT_EQ(list.entries[0].hostAdapter, 0);
    EXPECT_EQ(list.entries[0].target, 3);
    EXPECT_EQ(list.entries[0].lun, 1);
    EXPECT_STREQ(list.entries[1].identityText, "FIRST");
    EXPECT_EQ(list.entries[1].driveLetter, 'H');
    EXPECT_EQ(list.entries[1].hostAdapter, 2);
    EXPECT_EQ(list.entries[1].target, 0);
    EXPECT_EQ(list.entries[1].lun, 3);
    // Discovery records addresses only in the list entries. The context keeps -1 until a device is
    // selected.
    EXPECT_EQ(drive.hostAdapter, -1);
    EXPECT_EQ(drive.target, -1);
    EXPECT_EQ(drive.lun, -1);
    auto commands = other->commands();
    ASSERT_EQ(commands.size(), 2u);
    // Only two commands were sent, the second being INQUIRY (12h), so nothing beyond
    // identification reached the other disk.
    EXPECT_EQ(commands[1].cdb[0], 0x12);

    // Selecting takes the address; the handle is not used on this transport.
    device::SelectDevice(drive, list, 1);
    EXPECT_EQ(drive.hostAdapter, 2);
    EXPECT_EQ(drive.lun, 3);
    device::OpenDevice(drive);
    EXPECT_EQ(drive.handleOpen, 0);
}

// attachDriveMapToAspi puts the map's removable drives on the service in letter order, so TWO ends
// up at target 1. After D is unplugged, it is attached again so that the service is built from the
// map as it now stands.
TEST_F(AspiDiscoveryTest, TheDriveMapsRemovableDrivesAreOnTheService) {
    std::string error;
    ASSERT_EQ(platform::DriveMap::plugEmulated(newImage("ONE"), 'D', error), 'D');
    ASSERT_EQ(platform::DriveMap::plugEmulated(newImage("TWO"), 'G', error), 'G');
    platform::attachDriveMapToAspi();
    device::DiscoverDevices(drive, list);
    ASSERT_EQ(list.count, 2);
    EXPECT_STREQ(list.entries[0].identityText, "ONE");
    EXPECT_EQ(list.entries[0].driveLetter, 'D');
    EXPECT_STREQ(list.entries[1].identityText, "TWO");
    EXPECT_EQ(list.entries[1].target, 1);

    ASSERT_TRUE(platform::DriveMap::unplug('D', error));
    platform::attachDriveMapToAspi();
    device::DiscoverDevices(drive, list);
    ASSERT_EQ(list.count, 1);
    EXPECT_STREQ(list.entries[0].identityText, "TWO");
}

} // namespace
