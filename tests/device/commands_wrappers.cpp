// The command wrappers end to end over the pass-through transport: what reaches the drive, what
// comes back to the caller, and the retry of sector reads and writes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device/commandrequest.h"
#include "device/commands.h"
#include "device/controlblock.h"
#include "device/crc16.h"
#include "device/zonelayoutbuilder.h"
#include "platform/workerthread.h"
#include "support/recordingendpoint.h"

namespace {

using namespace device;
using Bytes = std::vector<std::uint8_t>;
using testsupport::RecordingEndpoint;
using testsupport::ScriptedReply;

// The fixed first eight bytes shared by every vendor CDB in these tests.
const Bytes kVendorHead = {0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0};

// Builds a 16-byte vendor CDB: the eight head bytes, 0 in byte 8, byte9 in byte 9, two zeros, sub
// in byte 12 and the three phase bytes in 13 to 15. For example, vendor(2, 0x01, {2, 0x10, 1}) is
// the Login CDB.
Bytes vendor(std::uint8_t byte9, std::uint8_t sub, Bytes phase) {
    Bytes cdb = kVendorHead;
    cdb.insert(cdb.end(), {0, byte9, 0, 0, sub});
    cdb.insert(cdb.end(), phase.begin(), phase.end());
    return cdb;
}

// A drive on the pass-through transport whose handle leads to a recording endpoint.
class Wrappers : public ::testing::Test {
protected:
    // transportKind 0 selects the pass-through transport, as
    // RequestTakesTheTransportAndTimeOutOfItsKind confirms, and the handle routes every command to
    // the fixture's endpoint.
    Wrappers() {
        drive.deviceHandle = testsupport::openRecordingHandle(endpoint);
        drive.transportKind = 0;
    }
    // Hangs are released before the unlimited wait for worker threads, and the handle is closed
    // only after those threads are done.
    ~Wrappers() override {
        endpoint->releaseHangs();
        platform::WorkerThread::waitForAll(platform::kWaitForever);
        platform::closeHandle(drive.deviceHandle);
    }
    // The refusal reply used throughout; one scripted fail() makes exactly one attempt fail.
    static ScriptedReply fail() { return ScriptedReply::checkCondition(0x03, 0x11, 0x00); }

    std::shared_ptr<RecordingEndpoint> endpoint = std::make_shared<RecordingEndpoint>();
    DriveContext drive;
};

// Each command is sent twice. Unscripted, it succeeds; after a scripted refusal, it fails, and the
// count rising by exactly two shows the refusal was not retried. Only the first send is checked
// for its CDB, no data direction and zero data length.
TEST_F(Wrappers, CommandsWithoutDataSendTheirCdb) {
    struct Case {
        const char* name;
        std::function<int(DriveContext&)> send;
        Bytes cdb;
    };
    const Bytes none = {0, 0, 0};
    const Case cases[] = {
        {"WriteProtectOn", WriteProtectOn, vendor(0, 0x04, none)},
        {"WriteProtectOff", WriteProtectOff, vendor(0, 0x05, none)},
        {"Logoff", Logoff, vendor(0, 0x09, none)},
        {"PrepareSecureErase", PrepareSecureErase, vendor(0, 0x0C, none)},
        {"SecureErase", SecureErase, vendor(0, 0x0D, none)},
        {"CommitLayout", CommitLayout, vendor(0, 0x0B, none)},
        {"TestUnitReady", TestUnitReady, {0, 0, 0, 0, 0, 0}},
        {"FlushCache", FlushCache, {0xF0, 0x41, 0xE7, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"MediaOnline", MediaOnline, {0xF3, 0x41, 0, 0, 0, 0}},
        {"MediaOffline", MediaOffline, {0xF4, 0x41, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = endpoint->commands().size();
        EXPECT_EQ(c.send(drive), kOk);
        endpoint->script(fail());
        EXPECT_EQ(c.send(drive), kFailed) << "a refused command is not retried";
        const auto commands = endpoint->commands();
        ASSERT_EQ(commands.size(), before + 2);
        EXPECT_EQ(commands[before].cdb, c.cdb);
        EXPECT_EQ(commands[before].direction, platform::ScsiDirection::None);
        EXPECT_EQ(commands[before].dataLength, 0u);
    }
}

TEST_F(Wrappers, DataInCopiedOnlyOnSuccess) {
    Bytes reply(512);
    // The pattern i * 7 + 1 makes each byte differ from its neighbours, so a copy at the wrong
    // offset or of the wrong length shows up.
    for (std::size_t i = 0; i < reply.size(); ++i)
        reply[i] = static_cast<std::uint8_t>(i * 7 + 1);

    std::uint8_t smart[kBlockSize];
    // The 0xEE fill lets the test see that a failed read leaves the caller's buffer untouched at
    // both ends.
    std::memset(smart, 0xEE, sizeof smart);
    endpoint->script(fail());
    EXPECT_EQ(SmartReadData(drive, smart), kFailed);
    EXPECT_EQ(smart[0], 0xEE);
    EXPECT_EQ(smart[511], 0xEE);
    endpoint->script(ScriptedReply::withData(reply));
    EXPECT_EQ(SmartReadData(drive, smart), kOk);
    EXPECT_EQ(Bytes(smart, smart + 512), reply);

    std::uint8_t bridge[kBlockSize] = {};
    endpoint->script(ScriptedReply::withData(reply));
    EXPECT_EQ(ReadBridgeInfo(drive, bridge), kOk);
    EXPECT_EQ(Bytes(bridge, bridge + 512), reply);

    std::uint8_t inquiry[36];
    std::memset(inquiry, 0xEE, sizeof inquiry);
    endpoint->script(fail());
    // Inquiry takes only 36 bytes, so byte 35 is the last one it may touch and the edge checked
    // after a failure; on success only the first 36 of the 512 reply bytes arrive.
    EXPECT_EQ(Inquiry(drive, inquiry), kFailed);
    EXPECT_EQ(inquiry[35], 0xEE);
    endpoint->script(ScriptedReply::withData(reply));
    EXPECT_EQ(Inquiry(drive, inquiry), kOk);
    EXPECT_EQ(Bytes(inquiry, inquiry + 36), Bytes(reply.begin(), reply.begin() + 36));

    const auto commands = endpoint->commands();
    // The five commands in order: the failed and successful SMART reads, the bridge read, and the
    // failed and successful Inquiry. Indexes 1, 2 and 4 are the successful ones checked below.
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[1].cdb,
              (Bytes{0xF0, 0x41, 0xB0, 0xE0, 0, 0, 0, 0xC2, 0x4F, 0, 0, 0, 0xD0, 1, 0x10, 1}));
    EXPECT_EQ(commands[1].direction, platform::ScsiDirection::In);
    EXPECT_EQ(commands[1].dataLength, 512u);
    EXPECT_EQ(commands[2].cdb,
              (Bytes{0xF0, 0x41, 0xC1, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 1, 0x10, 1}));
    EXPECT_EQ(commands[4].cdb, (Bytes{0x12, 0, 0, 0, 0x24, 0}));
    EXPECT_EQ(commands[4].dataLength, 36u);
}

// IdentifyDevice reads two 32-bit counts from the 512-byte reply, the whole disk at offset 262 and
// the shown zone at 114, and returns each minus one as a last sector. For example, 40960000 gives
// 40959999.
TEST_F(Wrappers, IdentifyDeviceGivesLastSectors) {
    Bytes reply(512, 0);
    // Sector counts: whole disk 40960000 at 262, shown zone 2000000 at 114.
    const std::uint32_t disk = 40960000, zone = 2000000;
    // memcpy writes the counts in host byte order.
    std::memcpy(reply.data() + 262, &disk, 4);
    std::memcpy(reply.data() + 114, &zone, 4);
    endpoint->script(ScriptedReply::withData(reply));
    std::uint32_t diskLast = 1, zoneLast = 1;
    ASSERT_EQ(IdentifyDevice(drive, diskLast, zoneLast), kOk);
    EXPECT_EQ(diskLast, disk - 1);
    EXPECT_EQ(zoneLast, zone - 1);

    // No size reported: FFFFFFFFh, which the sizing takes as invalid.
    ASSERT_EQ(IdentifyDevice(drive, diskLast, zoneLast), kOk);
    // The second call has no scripted reply and still succeeds, and both outputs are expected to
    // be all ones.
    EXPECT_EQ(diskLast, 0xFFFFFFFFu);
    EXPECT_EQ(zoneLast, 0xFFFFFFFFu);

    // A refused command leaves both outputs at their earlier value of 7.
    endpoint->script(fail());
    diskLast = zoneLast = 7;
    EXPECT_EQ(IdentifyDevice(drive, diskLast, zoneLast), kFailed);
    EXPECT_EQ(diskLast, 7u);
    EXPECT_EQ(zoneLast, 7u);
    // The CDB checked is the one sent by the first of the three calls.
    EXPECT_EQ(endpoint->commands()[0].cdb,
              (Bytes{0xF0, 0x41, 0xEC, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x10, 1}));
}

// Builds a 512-byte status reply. Bytes 0 and 1 hold a 16-bit little-endian frame length of 62,
// byte 5 the zone count, and byte 12 the text "hint". A CRC-16 over the first 62 bytes is stored
// low byte first in bytes 62 and 63.
Bytes framedStatus(std::uint8_t zoneCount, bool goodCrc) {
    Bytes raw(512, 0);
    raw[0] = 62;
    raw[2] = 1;
    raw[4] = 1;
    raw[5] = zoneCount;
    raw[8] = 1;
    std::memcpy(raw.data() + 12, "hint", 4);
    std::uint16_t crc = crc16Ccitt(raw.data(), 62);
    // Flipping bit 8 changes the high CRC byte, so the stored CRC no longer matches the frame.
    if (!goodCrc)
        crc ^= 0x0100;
    raw[62] = static_cast<std::uint8_t>(crc); // low byte first
    raw[63] = static_cast<std::uint8_t>(crc >> 8);
    return raw;
}

// A reply that arrives counts as kOk even when its frame is bad, and the frame's verdict goes into
// the StatusBlock instead. A bad CRC, or a frame length of 600 that exceeds the 512-byte reply,
// sets failureKind 7, and the bad CRC also leaves zoneCount at 0.
TEST_F(Wrappers, ReadStatusChecksTheFrame) {
    StatusBlock status;
    endpoint->script(ScriptedReply::withData(framedStatus(2, true)));
    ASSERT_EQ(ReadStatus(drive, status), kOk);
    EXPECT_TRUE(status.crcValid);
    EXPECT_EQ(status.failureKind, 0);
    EXPECT_EQ(status.zoneCount, 2);
    EXPECT_EQ(status.writeProtect, 1);
    EXPECT_STREQ(status.hint, "hint");

    endpoint->script(ScriptedReply::withData(framedStatus(2, false)));
    ASSERT_EQ(ReadStatus(drive, status), kOk) << "a bad CRC is still a status read";
    EXPECT_FALSE(status.crcValid);
    EXPECT_EQ(status.failureKind, 7);
    EXPECT_EQ(status.zoneCount, 0);

    Bytes tooLong = framedStatus(2, true);
    tooLong[0] = 600 & 0xFF;
    tooLong[1] = 600 >> 8;
    endpoint->script(ScriptedReply::withData(tooLong));
    ASSERT_EQ(ReadStatus(drive, status), kOk);
    EXPECT_EQ(status.failureKind, 7);

    // A refused read leaves the caller's StatusBlock as it was, which zoneCount keeping 42 shows.
    StatusBlock untouched;
    untouched.zoneCount = 42;
    endpoint->script(fail());
    EXPECT_EQ(ReadStatus(drive, untouched), kFailed);
    EXPECT_EQ(untouched.zoneCount, 42);

    // Four reads were sent. The first shows the ReadStatus vendor CDB, with sub 0x08, data in and
    // 512 bytes.
    const auto commands = endpoint->commands();
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].cdb, vendor(0, 0x08, {1, 0x10, 1}));
    EXPECT_EQ(commands[0].direction, platform::ScsiDirection::In);
    EXPECT_EQ(commands[0].dataLength, 512u);
}

// Each block-carrying command sends its full 512-byte ControlBlock as data out. The zone layout
// CDB takes its count and flag from the built layout: the layout built with true gives zone count
// 2 and flag 1, and the one built with false gives count 1 and flag 0.
TEST_F(Wrappers, BlocksGoOutWithTheirCommand) {
    ControlBlock login;
    buildLoginBlock("secret", login);
    ControlBlock change;
    buildChangePasswordBlock("secret", "new", "hint", change);
    ZoneLayout layout;
    ControlBlock zones;
    ASSERT_EQ(
        buildZoneLayout({1, true, 1000000, "pw", "", LayoutVariant::MainWindow}, layout, zones),
        ZoneLayoutResult::Ok);
    ZoneLayout single;
    ControlBlock whole;
    ASSERT_EQ(
        buildZoneLayout({0, false, 1000000, "", "", LayoutVariant::MainWindow}, single, whole),
        ZoneLayoutResult::Ok);

    EXPECT_EQ(Login(drive, login), kOk);
    EXPECT_EQ(ChangePassword(drive, change), kOk);
    EXPECT_EQ(SetZoneLayout(drive, layout, zones), kOk);
    EXPECT_EQ(SetZoneLayout(drive, single, whole), kOk);
    // SendCommand with kSetZoneLayout and a layout sends the same CDB and block that SetZoneLayout
    // does.
    EXPECT_EQ(SendCommand(drive, kSetZoneLayout, &layout, zones), kOk);

    const Bytes out = {2, 0x10, 1};
    const auto commands = endpoint->commands();
    ASSERT_EQ(commands.size(), 5u);
    struct Expected {
        Bytes cdb;
        const ControlBlock* block;
    };
    // vendor() puts 0 in byte 8, so the zone count is written afterwards.
    Bytes twoZones = vendor(1, 0x07, out);
    twoZones[8] = 2; // zone count; byte 9 the secure flag
    Bytes oneZone = vendor(0, 0x07, out);
    oneZone[8] = 1;
    const Expected expected[] = {
        {vendor(2, 0x01, out), &login},
        {vendor(2, 0x02, out), &change},
        {twoZones, &zones},
        {oneZone, &whole},
        {twoZones, &zones},
    };
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(commands[i].cdb, expected[i].cdb);
        EXPECT_EQ(commands[i].direction, platform::ScsiDirection::Out);
        EXPECT_EQ(commands[i].dataOut, Bytes(*expected[i].block, *expected[i].block + 512));
    }
}

// Each case is refused before anything is sent. The ids either have no spec, or have a spec that
// needs a layout or block and none is given.
TEST_F(Wrappers, SendCommandRefusesWhatCannotBeSent) {
    ControlBlock block = {};
    struct Case {
        const char* what;
        std::uint8_t id;
        const ZoneLayout* layout;
        const std::uint8_t* block;
    };
    const Case cases[] = {
        {"id outside the table", 99, nullptr, block},
        {"id 0", 0, nullptr, nullptr},
        {"id 255", 255, nullptr, nullptr},
        {"SetZoneLayout without its layout", kSetZoneLayout, nullptr, block},
        {"Login without its block", kLogin, nullptr, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendCommand(drive, c.id, c.layout, c.block), kFailed) << c.what;
    EXPECT_TRUE(endpoint->commands().empty());

    // A data-in id through SendCommand runs and drops what came back.
    EXPECT_EQ(SendCommand(drive, kReadStatus, nullptr, nullptr), kOk);
    // Through SendCommand, a data-in id needs no caller buffer, and exactly one command goes out.
    EXPECT_EQ(endpoint->commands().size(), 1u);
}

// For an id with no spec, the request has no CDB and no data buffer, still reports a CDB length of
// 16, and refuses to send.
TEST_F(Wrappers, UnknownIdRequestHasNoCdbAndNoData) {
    CommandRequest request(0, 99);
    EXPECT_EQ(request.cdb(), nullptr);
    EXPECT_EQ(request.cdbLength(), 16);
    EXPECT_EQ(request.dataLength(), 0);
    EXPECT_EQ(request.data(), nullptr);
    EXPECT_EQ(request.send(drive), kFailed);
    EXPECT_TRUE(endpoint->commands().empty());
}

// Transport kind 0 fills only the pass-through half and kTransportAspi only the ASPI half. The
// time-out and data length come from the command's spec: 900000 ms for SecureErase, and 40000 ms
// with 512 bytes for SetZoneLayout.
TEST_F(Wrappers, RequestTakesTheTransportAndTimeOutOfItsKind) {
    CommandRequest passThrough(0, kSecureErase);
    EXPECT_NE(passThrough.passThrough(), nullptr);
    EXPECT_EQ(passThrough.aspi(), nullptr);
    EXPECT_EQ(passThrough.timeoutMs(), 900000u);
    CommandRequest aspi(kTransportAspi, kSetZoneLayout);
    EXPECT_EQ(aspi.passThrough(), nullptr);
    EXPECT_NE(aspi.aspi(), nullptr);
    EXPECT_EQ(aspi.timeoutMs(), 40000u);
    EXPECT_EQ(aspi.dataLength(), 512);
}

// With an invalid handle the wrappers fail before anything reaches an endpoint.
TEST_F(Wrappers, InvalidHandleFailsWithoutSending) {
    DriveContext closed;
    closed.deviceHandle = platform::INVALID_HANDLE_VALUE;
    EXPECT_EQ(TestUnitReady(closed), kFailed);
    std::uint8_t buffer[512];
    EXPECT_EQ(Read10(closed, 0, 1, buffer), kFailed);
    EXPECT_TRUE(endpoint->commands().empty());
}

// Sector reads and writes: tried at most twice, the second result returned.
TEST_F(Wrappers, Read10RetriesOnce) {
    struct Case {
        const char* what;
        std::vector<ScriptedReply> replies;
        int result;
        std::size_t sent;
    };
    const Bytes sector(512, 0x5A);
    // In the "fails twice" case a third, successful reply is scripted but never taken, which shows
    // that Read10 stops after two attempts. A failed delivery is retried the same way as a
    // refusal.
    const Case cases[] = {
        {"first attempt succeeds", {ScriptedReply::withData(sector)}, kOk, 1},
        {"fails once, then succeeds", {fail(), ScriptedReply::withData(sector)}, kOk, 2},
        {"fails twice", {fail(), fail(), ScriptedReply::withData(sector)}, kFailed, 2},
        {"not delivered, then succeeds",
         {ScriptedReply::failDelivery(), ScriptedReply::withData(sector)},
         kOk,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case uses its own endpoint and handle so that its command count starts at zero; the
        // fixture's endpoint is not used here.
        auto local = std::make_shared<RecordingEndpoint>();
        DriveContext target;
        target.deviceHandle = testsupport::openRecordingHandle(local);
        for (const ScriptedReply& r : c.replies)
            local->script(r);
        std::uint8_t buffer[512];
        std::memset(buffer, 0xEE, sizeof buffer);
        // Sector 0x01020304 appears big-endian as 1 2 3 4 in bytes 2 to 5 of every attempt's CDB.
        EXPECT_EQ(Read10(target, 0x01020304, 1, buffer), c.result);
        EXPECT_EQ(buffer[0], c.result == kOk ? 0x5A : 0xEE) << "data only on success";
        const auto commands = local->commands();
        ASSERT_EQ(commands.size(), c.sent);
        for (const auto& command : commands)
            EXPECT_EQ(command.cdb, (Bytes{0x28, 0, 1, 2, 3, 4, 0, 0, 1, 0}));
        // Each case closes its own handle; the fixture's handle is left to its destructor.
        platform::closeHandle(target.deviceHandle);
    }
}

// With the first attempt refused and the retry unscripted, Write10 returns kOk; with both attempts
// refused, it returns kFailed. All four attempts carry the same CDB, with sector 63 in byte 5 and
// count 2 in byte 8, and the same 1024 bytes of data.
TEST_F(Wrappers, Write10SendsTheSameSectorsAgain) {
    Bytes data(2 * 512);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i);
    endpoint->script(fail());
    EXPECT_EQ(Write10(drive, 63, 2, data.data()), kOk);
    endpoint->script(fail());
    endpoint->script(fail());
    EXPECT_EQ(Write10(drive, 63, 2, data.data()), kFailed);
    const auto commands = endpoint->commands();
    ASSERT_EQ(commands.size(), 4u);
    for (const auto& command : commands) {
        EXPECT_EQ(command.cdb, (Bytes{0x2A, 0, 0, 0, 0, 63, 0, 0, 2, 0}));
        EXPECT_EQ(command.direction, platform::ScsiDirection::Out);
        EXPECT_EQ(command.dataOut, data);
    }
}

// Counts of 0 or above 128 and a null buffer are refused before sending, for reads and writes
// alike. Because the CDB count is 16 bits, 65536 and 65537 must be rejected rather than cut down
// to 0 and 1.
TEST_F(Wrappers, SectorCountsAreBoundedAndBuffersRequired) {
    // The buffer holds 129 sectors, so every count tried has room in it.
    std::vector<std::uint8_t> big(129 * 512, 0);
    struct Case {
        std::uint32_t count;
        std::uint8_t* buffer;
        int result;
    };
    const Case cases[] = {
        {0, big.data(), kFailed},     {129, big.data(), kFailed},
        {65536, big.data(), kFailed}, // would wrap to 0 in the 16-bit count
        {65537, big.data(), kFailed}, // would wrap to 1
        {1, nullptr, kFailed},        {128, big.data(), kOk},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read10(drive, 0, c.count, c.buffer), c.result) << "read " << c.count;
        EXPECT_EQ(Write10(drive, 0, c.count, c.buffer), c.result) << "write " << c.count;
    }
    const auto commands = endpoint->commands();
    ASSERT_EQ(commands.size(), 2u) << "only the valid count reached the drive";
    // A count of 128 sectors puts 00 80 in bytes 7 and 8 and moves 128 * 512 = 65536 bytes.
    EXPECT_EQ(commands[0].cdb, (Bytes{0x28, 0, 0, 0, 0, 0, 0, 0, 0x80, 0}));
    EXPECT_EQ(commands[0].dataLength, 65536u);
    EXPECT_EQ(commands[1].cdb, (Bytes{0x2A, 0, 0, 0, 0, 0, 0, 0, 0x80, 0}));
}

} // namespace
