// A host without the ASPI library: with the ASPI transport every wrapper fails at once and
// nothing reaches the drive. (Its own program: ASPI start-up is once per process.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "device/commands.h"
#include "device/controlblock.h"
#include "platform/aspiservice.h"
#include "support/recordingendpoint.h"

namespace {

using namespace device;

TEST(AspiAbsentWrappers, EveryWrapperFails) {
    ::setenv("ZENTRIK_ASPI", "absent", 1);
    auto endpoint = std::make_shared<testsupport::RecordingEndpoint>();
    platform::aspi::attachDevice(0, 1, 0, endpoint);
    DriveContext drive;
    drive.transportKind = kTransportAspi;
    drive.hostAdapter = 0;
    drive.target = 1;
    drive.lun = 0;

    ControlBlock block = {};
    std::uint8_t sector[512] = {};
    StatusBlock status;
    status.zoneCount = 3;
    std::uint32_t disk = 9, zone = 9;
    EXPECT_EQ(TestUnitReady(drive), kFailed);
    EXPECT_EQ(Login(drive, block), kFailed);
    EXPECT_EQ(ReadStatus(drive, status), kFailed);
    EXPECT_EQ(status.zoneCount, 3);
    EXPECT_EQ(IdentifyDevice(drive, disk, zone), kFailed);
    EXPECT_EQ(disk, 9u);
    EXPECT_EQ(Read10(drive, 0, 1, sector), kFailed);
    EXPECT_EQ(Write10(drive, 0, 1, sector), kFailed);
    EXPECT_TRUE(endpoint->commands().empty());
    ::unsetenv("ZENTRIK_ASPI");
}

} // namespace
