// Event objects and the ASPI service's request blocks.
#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>

#include "platform/aspiservice.h"
#include "platform/aspisrb.h"
#include "platform/directbuffers.h"
#include "platform/event.h"
#include "platform/lasterror.h"
#include "platform/littleendian.h"
#include "platform/workerthread.h"
#include "support/recordingendpoint.h"

using namespace platform;
using testsupport::RecordingEndpoint;
using testsupport::ScriptedReply;

namespace {

// createEvent's first argument picks manual reset and its second starts the event signalled. A
// zero timeout only polls. A wait on the auto-reset event consumes its signal, so the second poll
// times out, while the manual event stays signalled until resetEvent.
TEST(Event, AutoResetWakesOneWaitManualResetStaysSignalled) {
    const Handle autoReset = createEvent(false, true);
    const Handle manual = createEvent(true, true);
    EXPECT_EQ(waitForSingleObject(autoReset, 0), WAIT_OBJECT_0);
    EXPECT_EQ(waitForSingleObject(autoReset, 0), WAIT_TIMEOUT);
    EXPECT_EQ(waitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(waitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(resetEvent(manual));
    EXPECT_EQ(waitForSingleObject(manual, 0), WAIT_TIMEOUT);

    // The handle is captured by value. start may return null, which the ASSERT below checks before
    // calling wait.
    auto setter = WorkerThread::start([autoReset] { setEvent(autoReset); });
    EXPECT_EQ(waitForSingleObject(autoReset, kWaitForever), WAIT_OBJECT_0);
    ASSERT_TRUE(setter && setter->wait(kWaitForever));

    EXPECT_TRUE(closeHandle(autoReset));
    // After closeHandle the value is no longer a handle: waiting fails with ERROR_INVALID_HANDLE,
    // and setEvent returns false.
    EXPECT_EQ(waitForSingleObject(autoReset, 0), WAIT_FAILED);
    EXPECT_EQ(getLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(setEvent(autoReset));
    closeHandle(manual);
}

// An event handle is kept apart from device handles, so lookupHandle does not find it and a device
// ioctl on it fails as an invalid handle.
TEST(Event, EventHandlesAreNoDevices) {
    const Handle event = createEvent(false, false);
    EXPECT_FALSE(lookupHandle(event));
    std::uint32_t returned = 0;
    EXPECT_FALSE(
        deviceIoControl(event, IOCTL_SCSI_PASS_THROUGH, nullptr, 0, nullptr, 0, &returned));
    EXPECT_EQ(getLastError(), ERROR_INVALID_HANDLE);
    closeHandle(event);
}

class AspiService : public ::testing::Test {
protected:
    // The recording endpoint is attached as adapter 0, target 3, LUN 0, which is where execBlock
    // addresses its commands.
    void SetUp() override { aspi::attachDevice(0, 3, 0, endpoint); }
    void TearDown() override {
        // Hung replies are released first, so no worker stays blocked in the endpoint while
        // waitForAll waits with no time limit.
        endpoint->releaseHangs();
        WorkerThread::waitForAll(kWaitForever);
        aspi::resetService();
    }
    std::shared_ptr<RecordingEndpoint> endpoint = std::make_shared<RecordingEndpoint>();
};

// Builds an 80-byte execute block. The flags go in byte 3, the target in byte 8, and the buffer
// length little-endian at 12. The field at 16 holds a DirectBufferToken value rather than a
// pointer. The sense length of 14 goes at 20, the CDB length of 10 at 21, and the CDB starts at
// 48.
std::vector<std::uint8_t> execBlock(std::uint8_t flags, std::uint32_t length, std::uint32_t token) {
    std::vector<std::uint8_t> srb(80, 0);
    srb[0] = aspi::SC_EXEC_SCSI_CMD;
    srb[3] = flags;
    srb[8] = 3;
    storeLe32(&srb[12], length);
    storeLe32(&srb[16], token);
    srb[20] = 14;
    srb[21] = 10;
    srb[48] = 0x28;
    return srb;
}

TEST_F(AspiService, SupportInfoCountsAdapters) {
    // The low byte counts adapters. Attaching at index 2 raises it from 1 to 3, so the count runs
    // to the highest index plus one, while a count of 0 also changes the high byte.
    EXPECT_EQ(aspi::GetASPI32SupportInfo(), 0x0101u);
    aspi::attachDevice(2, 0, 0, endpoint);
    EXPECT_EQ(aspi::GetASPI32SupportInfo(), 0x0103u);
    aspi::setAdapterCount(0);
    EXPECT_EQ(aspi::GetASPI32SupportInfo(), 0xE800u);
}

TEST_F(AspiService, CommandWithoutEventCompletesInTheCall) {
    std::vector<std::uint8_t> data(512, 0);
    DirectBufferToken token(data.data(), 512);
    endpoint->script(ScriptedReply::withData({0x61, 0x62}));
    auto srb = execBlock(aspi::SRB_DIR_IN, 512, token.value());
    // Without the event flag the command finishes inside the call. Both the return value and the
    // status byte at offset 1 give SS_COMP.
    EXPECT_EQ(aspi::SendASPI32Command(srb.data()), aspi::SS_COMP);
    EXPECT_EQ(srb[1], aspi::SS_COMP);
    EXPECT_EQ(data[0], 0x61);
    EXPECT_EQ(data[1], 0x62);
}

TEST_F(AspiService, CheckConditionCarriesSenseAndResidualWhenAsked) {
    aspi::setAdapterParameters(0, {0, true, 8, 0x10000});
    std::vector<std::uint8_t> data(512, 0);
    DirectBufferToken token(data.data(), 512);
    auto reply = ScriptedReply::checkCondition(0x05, 0x20, 0x00);
    reply.transferred = 200;
    endpoint->script(reply);
    auto srb = execBlock(aspi::SRB_DIR_IN | aspi::SRB_ENABLE_RESIDUAL_COUNT, 512, token.value());
    EXPECT_EQ(aspi::SendASPI32Command(srb.data()), aspi::SS_ERR);
    EXPECT_EQ(srb[22], aspi::HASTAT_DO_DU);
    EXPECT_EQ(srb[23], 2);
    // Because the block asks for a residual count, the length field becomes 512 asked minus 200
    // moved, which is 312.
    EXPECT_EQ(loadLe32(&srb[12]), 312u);
    EXPECT_EQ(srb[20], 14);
    // Sense data is copied to offset 64, and the sense length field at 20 keeps its 14.
    EXPECT_EQ(srb[64], 0x70);
    EXPECT_EQ(srb[66], 0x05);
    EXPECT_EQ(srb[64 + 14], 0); // no sense past the length asked for
}

TEST_F(AspiService, EventNotificationCompletesLaterAndSignals) {
    std::vector<std::uint8_t> data(512, 0);
    DirectBufferToken token(data.data(), 512);
    endpoint->script(ScriptedReply::withData({0x99}));
    const Handle event = createEvent(false, false);
    auto srb = execBlock(aspi::SRB_DIR_IN | aspi::SRB_EVENT_NOTIFY, 512, token.value());
    // The event handle goes into the 32-bit field at 24.
    storeLe32(&srb[24], static_cast<std::uint32_t>(event));
    const std::uint32_t returned = aspi::SendASPI32Command(srb.data());
    // With the event flag the call returns SS_PENDING at once. The status byte is written, and the
    // event signalled, only when the command completes later.
    EXPECT_EQ(returned, aspi::SS_PENDING);
    ASSERT_EQ(waitForSingleObject(event, kWaitForever), WAIT_OBJECT_0);
    EXPECT_EQ(srb[1], aspi::SS_COMP);
    EXPECT_EQ(data[0], 0x99);
    closeHandle(event);
}

TEST_F(AspiService, RefusedBlocks) {
    std::vector<std::uint8_t> data(512, 0);
    DirectBufferToken token(data.data(), 512);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> srb;
        std::uint8_t status;
    };
    auto noAdapter = execBlock(aspi::SRB_DIR_IN, 512, token.value());
    noAdapter[2] = 1;
    auto noDevice = execBlock(aspi::SRB_DIR_IN, 512, token.value());
    noDevice[8] = 4;
    auto longCdb = execBlock(aspi::SRB_DIR_IN, 512, token.value());
    // 17 is refused as a CDB length, while the 10 that execBlock uses is accepted.
    longCdb[21] = 17;
    auto bothDirections = execBlock(aspi::SRB_DIR_IN | aspi::SRB_DIR_OUT, 512, token.value());
    auto noEvent = execBlock(aspi::SRB_DIR_IN | aspi::SRB_EVENT_NOTIFY, 512, token.value());
    auto unknownCommand = execBlock(0, 0, 0);
    // An unknown command code gives SS_INVALID_CMD rather than SS_INVALID_SRB.
    unknownCommand[0] = 9;
    const Case cases[] = {
        {"no adapter", noAdapter, aspi::SS_INVALID_HA},
        {"no device", noDevice, aspi::SS_NO_DEVICE},
        {"cdb too long", longCdb, aspi::SS_INVALID_SRB},
        {"both directions", bothDirections, aspi::SS_INVALID_SRB},
        {"more data than registered", execBlock(aspi::SRB_DIR_IN, 513, token.value()),
         aspi::SS_INVALID_SRB},
        {"unknown token", execBlock(aspi::SRB_DIR_OUT, 16, 0xFFFFFFF0u), aspi::SS_INVALID_SRB},
        {"event that is no event", noEvent, aspi::SS_INVALID_SRB},
        {"unknown command", unknownCommand, aspi::SS_INVALID_CMD},
    };
    // Each case is copied because the cases array is const and the service writes the status back
    // into the block.
    for (Case c : cases) {
        EXPECT_EQ(aspi::SendASPI32Command(c.srb.data()), c.status) << c.name;
        EXPECT_EQ(c.srb[1], c.status) << c.name;
    }
    // No refused block reaches the endpoint.
    EXPECT_TRUE(endpoint->commands().empty());
}

} // namespace
