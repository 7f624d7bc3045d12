// The command wrappers on the ASPI transport: the drive is reached by host adapter, target and
// LUN, and adapter 0 is examined before every command. (Its own program: ASPI start-up is once
// per process.)
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/commands.h"
#include "device/controlblock.h"
#include "platform/aspiservice.h"
#include "platform/workerthread.h"
#include "support/recordingendpoint.h"

namespace {

using namespace device;
using Bytes = std::vector<std::uint8_t>;
using testsupport::RecordingEndpoint;
using testsupport::ScriptedReply;
namespace aspi = platform::aspi;

// Each test gets a fresh ASPI service with the recording endpoint attached at adapter 0, target 1,
// LUN 0, and a drive addressed to that same triple. A test that changes one of the drive's address
// fields therefore addresses an empty slot.
class AspiWrappers : public ::testing::Test {
protected:
    void SetUp() override {
        aspi::resetService();
        aspi::attachDevice(0, 1, 0, endpoint);
        drive.transportKind = kTransportAspi;
        drive.hostAdapter = 0;
        drive.target = 1;
        drive.lun = 0;
        drive.deviceHandle = platform::INVALID_HANDLE_VALUE; // not used by ASPI
    }
    // Hangs are released before the unbounded wait for worker threads, and the service is reset
    // only after they have finished, so no command is still running against it when it is cleared.
    void TearDown() override {
        endpoint->releaseHangs();
        platform::WorkerThread::waitForAll(platform::kWaitForever);
        aspi::resetService();
    }
    std::shared_ptr<RecordingEndpoint> endpoint = std::make_shared<RecordingEndpoint>();
    DriveContext drive;
};

// Replies are consumed in the order they were scripted, one per command. Sector 0x00000100 goes
// big-endian into CDB bytes 2 to 5, giving 0, 0, 1, 0 there, and the count 1 goes into bytes 7 and
// 8.
TEST_F(AspiWrappers, CommandsReachTheAddressedDevice) {
    ControlBlock login;
    buildLoginBlock("secret", login);
    Bytes sector(512, 0x3C);
    endpoint->script({});                              // TestUnitReady
    endpoint->script({});                              // Login
    endpoint->script(ScriptedReply::withData(sector)); // Read10
    std::uint8_t buffer[512] = {};

    EXPECT_EQ(TestUnitReady(drive), kOk);
    EXPECT_EQ(Login(drive, login), kOk);
    EXPECT_EQ(Read10(drive, 0x00000100, 1, buffer), kOk);
    EXPECT_EQ(Bytes(buffer, buffer + 512), sector);

    const auto commands = endpoint->commands();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].cdb, (Bytes{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(commands[1].cdb,
              (Bytes{0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0, 0, 2, 0, 0, 1, 2, 0x10, 1}));
    // The whole 512-byte login block goes out as the data phase, not just the password part.
    EXPECT_EQ(commands[1].dataOut, Bytes(login, login + 512));
    EXPECT_EQ(commands[2].cdb, (Bytes{0x28, 0, 0, 0, 1, 0, 0, 0, 1, 0}));
}

TEST_F(AspiWrappers, Read10RetriesOnAspiToo) {
    // The first reply is a check condition, so only the retry's data fills the buffer; two
    // recorded commands show exactly one retry.
    endpoint->script(ScriptedReply::checkCondition(0x03, 0x11, 0x00));
    endpoint->script(ScriptedReply::withData(Bytes(512, 0x77)));
    std::uint8_t buffer[512] = {};
    EXPECT_EQ(Read10(drive, 5, 1, buffer), kOk);
    EXPECT_EQ(buffer[0], 0x77);
    EXPECT_EQ(endpoint->commands().size(), 2u);
}

TEST_F(AspiWrappers, NothingAtTheAddressFails) {
    // Nothing is attached at target 2, so both wrappers fail before anything is sent, and the
    // Inquiry buffer keeps its 0xEE fill.
    drive.target = 2; // no device there
    EXPECT_EQ(TestUnitReady(drive), kFailed);
    std::uint8_t data[36];
    std::memset(data, 0xEE, sizeof data);
    EXPECT_EQ(Inquiry(drive, data), kFailed);
    EXPECT_EQ(data[0], 0xEE);
    EXPECT_TRUE(endpoint->commands().empty());
}

TEST_F(AspiWrappers, NoAdapterToExamineFails) {
    // With no adapters, the check of adapter 0 that comes before every command fails, so nothing
    // is sent.
    aspi::setAdapterCount(0);
    EXPECT_EQ(TestUnitReady(drive), kFailed);
    EXPECT_TRUE(endpoint->commands().empty());
}

} // namespace
