// The pass-through transport: request header, variants, result folding and time-outs.
#include <gtest/gtest.h>

#include <cstring>

#include "device/transport.h"
#include "platform/littleendian.h"
#include "platform/workerthread.h"
#include "support/recordingendpoint.h"

using namespace device;
using platform::loadLe16;
using platform::loadLe32;
using testsupport::RecordingEndpoint;
using testsupport::ScriptedReply;

namespace {

constexpr std::uint32_t kWait = 60000; // generous: only the hang tests expect a time-out

// A handle that records what reaches the device and remembers the last request block seen.
class Channel {
public:
    // endpoint is declared before handle_, so it is already built when this initialiser uses it;
    // reordering the members would break that.
    Channel() : handle_(testsupport::openRecordingHandle(endpoint)) {}
    // Hung replies are released first so blocked workers can finish. All workers are waited for
    // before the handle is closed, so none uses a closed handle.
    ~Channel() {
        endpoint->releaseHangs();
        platform::WorkerThread::waitForAll(platform::kWaitForever);
        platform::closeHandle(handle_);
    }
    platform::Handle handle() const { return handle_; }
    std::shared_ptr<RecordingEndpoint> endpoint = std::make_shared<RecordingEndpoint>();

private:
    platform::Handle handle_;
};

DataBuffer bytes(std::size_t n, std::uint8_t fill = 0) {
    return std::make_shared<std::vector<std::uint8_t>>(n, fill);
}

// SCSI READ(10) and WRITE(10) with a transfer length of 1 in byte 8, and TEST UNIT READY, which is
// all zeros.
const std::uint8_t kRead10[10] = {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0};
const std::uint8_t kWrite10[10] = {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0};
const std::uint8_t kTestUnitReady[6] = {0, 0, 0, 0, 0, 0};

TEST(PassThroughTransport, LengthPicksBufferedOrDirectAtTheThreshold) {
    struct Case {
        std::int32_t length;
        std::uint8_t direction;
        bool direct;
    };
    // Lengths up to 16384 go buffered and longer ones go direct, in both directions.
    const Case cases[] = {
        {512, kDirIn, false},   {16384, kDirIn, false},  {16385, kDirIn, true},
        {65536, kDirIn, true},  {16384, kDirOut, false}, {16385, kDirOut, true},
        {65536, kDirOut, true},
    };
    for (const Case& c : cases) {
        Channel channel;
        auto record = std::make_shared<PassThroughBuffer>();
        auto data = bytes(static_cast<std::size_t>(c.length), 0x11);
        // The answer must land in the caller's buffer whichever variant carried it (the
        // endpoint zero-fills what its reply does not set).
        std::vector<std::uint8_t> expected(static_cast<std::size_t>(c.length), 0);
        // The reply sets only byte 0, so the caller's 0x11 fill must become 0xD1 followed by
        // zeros. Out commands get no scripted reply.
        expected[0] = 0xD1;
        if (c.direction == kDirIn) {
            channel.endpoint->script(ScriptedReply::withData({0xD1}));
        }
        const auto* cdb = c.direction == kDirIn ? kRead10 : kWrite10;
        ASSERT_EQ(
            passThroughSend(record, cdb, 10, data, c.length, c.direction, channel.handle(), kWait),
            kOk)
            << c.length;
        const std::uint8_t* header = record->buffer.data();
        // DataBuffer is the data offset 324 for the buffered request, a token otherwise.
        EXPECT_EQ(loadLe32(header + 20) == 324, !c.direct) << c.length;
        // Byte 8 of the header is 1 for in and 0 for out; the no-data test below expects 2.
        EXPECT_EQ(header[8], c.direction == kDirIn ? 1 : 0) << c.length;
        EXPECT_EQ(loadLe32(header + 12), static_cast<std::uint32_t>(c.length)) << c.length;
        EXPECT_EQ(record->bytesTransferred, c.length);
        // The buffered block never grows for these lengths; the direct one uses the caller's.
        EXPECT_EQ(record->buffer.size(), 324u + 16384u) << c.length;
        const auto commands = channel.endpoint->commands();
        ASSERT_EQ(commands.size(), 1u);
        // The device sees the full length whichever variant carried the data.
        EXPECT_EQ(commands[0].dataLength, static_cast<std::uint32_t>(c.length));
        if (c.direction == kDirIn) {
            EXPECT_EQ(*data, expected) << c.length;
        } else {
            EXPECT_EQ(commands[0].dataOut, *data) << c.length;
        }
    }
}

TEST(PassThroughTransport, HeaderOfACommandWithoutData) {
    Channel channel;
    auto record = std::make_shared<PassThroughBuffer>();
    // Leftovers of an earlier command must not survive into this one.
    std::memset(record->buffer.data(), 0xCD, 836);
    ASSERT_EQ(
        passThroughSend(record, kTestUnitReady, 6, nullptr, 0, kDirNone, channel.handle(), kWait),
        kOk);
    const std::uint8_t* h = record->buffer.data();
    // Bytes 0-1 hold 44, and byte 6 holds the CDB length. Bytes 12, 16, 20 and 24 hold the data
    // length, the device time-out, the data offset and the sense offset, all little-endian.
    EXPECT_EQ(loadLe16(h + 0), 44);
    EXPECT_EQ(h[2], 0);
    EXPECT_EQ(h[3] | h[4] | h[5], 0);
    EXPECT_EQ(h[6], 6);
    EXPECT_EQ(h[8], 2); // unspecified: no data phase
    EXPECT_EQ(loadLe32(h + 12), 0u);
    EXPECT_EQ(loadLe32(h + 16), 100800u);
    EXPECT_EQ(loadLe32(h + 20), 324u);
    EXPECT_EQ(loadLe32(h + 24), 64u);
    for (int i = 28; i < 324; ++i) {
        ASSERT_EQ(h[i], 0) << "byte " << i; // CDB of zeros, reserved bytes and sense area
    }
    // The data area is cleared as well, although this command moves no data.
    for (int i = 324; i < 836; ++i) {
        ASSERT_EQ(h[i], 0) << "byte " << i;
    }
    EXPECT_EQ(h[7], 0); // no sense returned
    EXPECT_EQ(record->bytesTransferred, 0);
    EXPECT_EQ(record->sensePointer, nullptr);
    // With no sense, the record has a null pointer and a length of -1, not 0.
    EXPECT_EQ(record->senseLength, -1);
}

TEST(PassThroughTransport, WorkerFoldsStatusAndLengthIntoItsCode) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        int code;   // inside the worker
        int result; // to the caller
        std::int32_t transferred;
        std::int32_t senseLength;
        bool shortAnswer; // as lastCommandEnd() tells after the send
    };
    auto checkShort = ScriptedReply::checkCondition(0x03, 0x11, 0x00);
    checkShort.transferred = 100;
    auto plainShort = ScriptedReply{};
    plainShort.transferred = 500;
    // A short answer gives the missing count, 512 - 500 = 12; the other codes are fixed per case.
    // Every nonzero code except the time-out reaches the caller as kFailed.
    const Case cases[] = {
        {"good", ScriptedReply{}, 0, kOk, 512, -1, false},
        {"short", plainShort, 12, kFailed, 500, -1, true},
        {"check condition, full", ScriptedReply::checkCondition(0x05, 0x24, 0), -2, kFailed, 512,
         14, false},
        {"check condition, short", checkShort, -258, kFailed, 100, 14, false},
        {"not delivered", ScriptedReply::failDelivery(), -1, kFailed, -1, -1, false},
        // The drive's own time-out ran out before this side's wait did: still no response.
        {"not answered in time", ScriptedReply::timeOut(), kNoResponse, kNoResponse, -1, -1, false},
    };
    for (const Case& c : cases) {
        Channel channel;
        channel.endpoint->script(c.reply);
        PassThroughBuffer record;
        std::vector<std::uint8_t> data(512);
        // The worker is called directly and synchronously, with a plain record and a pointer to
        // the data.
        EXPECT_EQ(passThroughWorker(record, kRead10, 10, &data, 512, kDirIn, channel.handle()),
                  c.code)
            << c.name;
        EXPECT_EQ(record.bytesTransferred, c.transferred) << c.name;
        EXPECT_EQ(record.senseLength, c.senseLength) << c.name;
        if (c.senseLength > 0) {
            // Sense lands 64 bytes into the record. Bytes 2 and 12 (sense key and additional sense
            // code) must be the endpoint's, after the 0x70 response code.
            ASSERT_EQ(record.sensePointer, record.buffer.data() + 64) << c.name;
            EXPECT_EQ(record.sensePointer[0], 0x70) << c.name;
            EXPECT_EQ(record.sensePointer[2], c.reply.sense[2]) << c.name;
            EXPECT_EQ(record.sensePointer[12], c.reply.sense[12]) << c.name;
        } else {
            EXPECT_EQ(record.sensePointer, nullptr) << c.name;
        }

        // A fresh channel is needed because the first one's reply has been used up;
        // passThroughSend runs the worker on a thread.
        Channel again;
        again.endpoint->script(c.reply);
        auto shared = std::make_shared<PassThroughBuffer>();
        EXPECT_EQ(
            passThroughSend(shared, kRead10, 10, bytes(512), 512, kDirIn, again.handle(), kWait),
            c.result)
            << c.name;
        EXPECT_EQ(shared->senseLength, c.senseLength) << c.name;
        const CommandEnd end = lastCommandEnd();
        // Only the plain short answer sets shortAnswer, and lastCommandEnd then holds 500 moved of
        // 512 asked.
        EXPECT_EQ(end.shortAnswer(), c.shortAnswer) << c.name;
        if (c.shortAnswer) {
            EXPECT_EQ(end.moved, 500);
            EXPECT_EQ(end.asked, 512);
        }
    }
}

// A device whose reply claims more bytes than were asked for: the length makes no sense.
class OverclaimingDevice : public platform::DeviceObject {
public:
    std::string traceName() const override { return "E:"; }
    bool ioControl(std::uint32_t, void* in, std::uint32_t, void*, std::uint32_t,
                   std::uint32_t*) override {
        // The device claims one byte more than the header asked for, and sets the status at byte 2
        // and the sense length at byte 7. It returns true, as if the request had been delivered.
        auto* h = static_cast<std::uint8_t*>(in);
        platform::storeLe32(h + 12, platform::loadLe32(h + 12) + 1);
        h[2] = status;
        h[7] = senseLength;
        return true;
    }
    std::uint8_t status = 0;
    std::uint8_t senseLength = 0;
};

TEST(PassThroughTransport, ImpossibleLengthsAndOversizedSenseFail) {
    struct Case {
        std::uint8_t status;
        std::uint8_t senseLength;
        int code;
    };
    // Good status or fifteen sense bytes give -1, and a check condition with 0 or 14 sense bytes
    // gives -3. In every case bytesTransferred stays -1.
    const Case cases[] = {{0, 0, -1}, {2, 0, -3}, {2, 14, -3}, {2, 15, -1}};
    for (const Case& c : cases) {
        auto device = std::make_shared<OverclaimingDevice>();
        device->status = c.status;
        device->senseLength = c.senseLength;
        // The device object is registered directly and bypasses the recording endpoint.
        const platform::Handle handle = platform::registerObject(device);
        PassThroughBuffer record;
        std::vector<std::uint8_t> data(512);
        EXPECT_EQ(passThroughWorker(record, kRead10, 10, &data, 512, kDirIn, handle), c.code)
            << int(c.status) << "/" << int(c.senseLength);
        EXPECT_EQ(record.bytesTransferred, -1);
        platform::closeHandle(handle);
    }
}

TEST(PassThroughTransport, DriveThatNeverAnswersTimesOut) {
    Channel channel;
    // The endpoint holds the reply far longer than the 20 passed to the send below, so the send
    // gives up first.
    channel.endpoint->script(ScriptedReply::hang(600000));
    auto record = std::make_shared<PassThroughBuffer>();
    auto data = bytes(512);
    EXPECT_EQ(passThroughSend(record, kRead10, 10, data, 512, kDirIn, channel.handle(), 20),
              kNoResponse);
    // The worker goes on with the shared record and data; releasing the drive lets it finish
    // into memory that is still ours.
    channel.endpoint->releaseHangs();
    ASSERT_TRUE(platform::WorkerThread::waitForAll(platform::kWaitForever));
    // The wait ended it, not the device time-out the request header carried.
    const auto commands = channel.endpoint->commands();
    ASSERT_EQ(commands.size(), 1u);
    // Both the command the device saw and the record still carry the header's 100800 time-out.
    EXPECT_EQ(commands[0].timeoutSeconds, 100800u);
    EXPECT_EQ(loadLe32(record->buffer.data() + 16), 100800u);
    // The worker wrote 512 into the shared record after the caller had already returned
    // kNoResponse.
    EXPECT_EQ(record->bytesTransferred, 512);
}

TEST(PassThroughTransport, InvalidHandleOrRecordFailsWithoutAThread) {
    // Earlier workers are waited for first, so running() below counts only threads started by this
    // test.
    ASSERT_TRUE(platform::WorkerThread::waitForAll(platform::kWaitForever));
    auto record = std::make_shared<PassThroughBuffer>();
    EXPECT_EQ(passThroughSend(record, kTestUnitReady, 6, nullptr, 0, kDirNone,
                              platform::INVALID_HANDLE_VALUE, kWait),
              kFailed);
    Channel channel;
    EXPECT_EQ(
        passThroughSend(nullptr, kTestUnitReady, 6, nullptr, 0, kDirNone, channel.handle(), kWait),
        kFailed);
    EXPECT_EQ(platform::WorkerThread::running(), 0);
    EXPECT_TRUE(channel.endpoint->commands().empty());
    // The record is left untouched when the handle is invalid.
    EXPECT_EQ(record->bytesTransferred, -1);
}

TEST(PassThroughTransport, BadArgumentsFailAndNothingIsSent) {
    const std::uint8_t longCdb[17] = {0x28};
    struct Case {
        const char* name;
        const std::uint8_t* cdb;
        int cdbLength;
        DataBuffer data;
        std::int32_t length;
        std::uint8_t direction;
    };
    // The direct case uses 20000, which is above the 16384 threshold, so the length check applies
    // on the direct path too.
    const Case cases[] = {
        {"cdb longer than 16", longCdb, 17, bytes(512), 512, kDirIn},
        {"negative cdb length", kRead10, -1, bytes(512), 512, kDirIn},
        {"null cdb with a length", nullptr, 10, bytes(512), 512, kDirIn},
        {"null data with a length", kRead10, 10, nullptr, 512, kDirIn},
        {"data shorter than its length", kRead10, 10, bytes(100), 512, kDirIn},
        {"direct data shorter than its length", kRead10, 10, bytes(100), 20000, kDirOut},
        {"negative length", kRead10, 10, bytes(512), -5, kDirIn},
        {"unknown direction", kRead10, 10, bytes(512), 512, 3},
    };
    for (const Case& c : cases) {
        Channel channel;
        auto record = std::make_shared<PassThroughBuffer>();
        EXPECT_EQ(passThroughSend(record, c.cdb, c.cdbLength, c.data, c.length, c.direction,
                                  channel.handle(), kWait),
                  kFailed)
            << c.name;
        EXPECT_TRUE(channel.endpoint->commands().empty()) << c.name;
    }
    // A sense length the one-byte header field cannot carry.
    Channel channel;
    auto record = std::make_shared<PassThroughBuffer>();
    // 256 does not fit in the one-byte sense-length field, whose largest value is 255.
    record->maximumSenseLength = 256;
    EXPECT_EQ(
        passThroughSend(record, kTestUnitReady, 6, nullptr, 0, kDirNone, channel.handle(), kWait),
        kFailed);
    EXPECT_TRUE(channel.endpoint->commands().empty());
}

TEST(PassThroughTransport, NoDataPhaseSendsNothingWhateverTheLength) {
    // 20000 is above the direct threshold, yet with no data phase nothing is sent and the header
    // still says 2.
    for (std::int32_t length : {512, 20000}) {
        Channel channel;
        auto record = std::make_shared<PassThroughBuffer>();
        ASSERT_EQ(passThroughSend(record, kTestUnitReady, 6, bytes(length, 0x77), length, kDirNone,
                                  channel.handle(), kWait),
                  kOk);
        const auto commands = channel.endpoint->commands();
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].direction, platform::ScsiDirection::None) << length;
        EXPECT_EQ(commands[0].dataLength, 0u) << length;
        EXPECT_TRUE(commands[0].dataOut.empty()) << length;
        EXPECT_EQ(record->buffer[8], 2) << length;
    }
}

TEST(PassThroughTransport, BufferedBlockGrowsZeroFilledForLargerData) {
    Channel channel;
    auto record = std::make_shared<PassThroughBuffer>();
    // Raising the threshold keeps 65536 bytes buffered. The block grows to 324 + 65536 and the
    // data offset stays at 324.
    record->directThreshold = 1 << 20; // keep 64 KiB buffered
    auto data = bytes(65536, 0x42);
    ASSERT_EQ(passThroughSend(record, kWrite10, 10, data, 65536, kDirOut, channel.handle(), kWait),
              kOk);
    EXPECT_EQ(record->capacity, 65536);
    EXPECT_EQ(record->buffer.size(), 324u + 65536u);
    EXPECT_EQ(loadLe32(record->buffer.data() + 20), 324u);
    EXPECT_EQ(channel.endpoint->commands().at(0).dataOut, *data);
}

TEST(PassThroughTransport, FailedCallLeavesTheCallersBufferAlone) {
    Channel channel;
    channel.endpoint->script(ScriptedReply::failDelivery());
    auto record = std::make_shared<PassThroughBuffer>();
    auto data = bytes(512, 0x9C);
    EXPECT_EQ(passThroughSend(record, kRead10, 10, data, 512, kDirIn, channel.handle(), kWait),
              kFailed);
    // A delivery failure must leave the caller's 0x9C bytes as they were.
    EXPECT_EQ(*data, std::vector<std::uint8_t>(512, 0x9C));
}

} // namespace
