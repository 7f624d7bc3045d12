// The ASPI transport over the in-process ASPI service: start-up, adapter inquiry, the request
// block of each command and the folding of its statuses.
#include <gtest/gtest.h>

#include <cstring>

#include "device/transport.h"
#include "platform/aspiservice.h"
#include "platform/aspisrb.h"
#include "platform/littleendian.h"
#include "platform/workerthread.h"
#include "support/recordingendpoint.h"

using namespace device;
using platform::loadLe32;
using testsupport::RecordingEndpoint;
using testsupport::ScriptedReply;
namespace aspi = platform::aspi;

namespace {

// Timeout handed to each aspiSend here; only DriveThatNeverAnswersTimesOut passes a much shorter
// one (20) so that a send gives up.
constexpr std::uint32_t kWait = 60000;
// READ(10) and WRITE(10) for one block at LBA 0, with the transfer length in bytes 7 and 8; the
// all-zero six-byte CDB is TEST UNIT READY, opcode 00h.
const std::uint8_t kRead10[10] = {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0};
const std::uint8_t kWrite10[10] = {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0};
const std::uint8_t kTestUnitReady[6] = {};

// Each test starts from a reset service with one device at adapter 0, target 1, LUN 0, so any
// other address has nobody behind it, and with start-up already answered 1.
class AspiTransport : public ::testing::Test {
protected:
    void SetUp() override {
        aspi::resetService();
        aspi::attachDevice(0, 1, 0, endpoint);
        ASSERT_EQ(aspiStartup(), 1);
    }
    // Hung scripted replies are released before waiting for the worker threads; waiting first
    // would block forever on a command held by a hang, and the service is reset only once no
    // worker can still touch it.
    void TearDown() override {
        endpoint->releaseHangs();
        platform::WorkerThread::waitForAll(platform::kWaitForever);
        aspi::resetService();
    }
    // Shared with the service through attachDevice; tests script its replies and read back the
    // commands it received.
    std::shared_ptr<RecordingEndpoint> endpoint = std::make_shared<RecordingEndpoint>();
};

// Shared data buffer of n bytes, each set to fill, in the form aspiSend takes.
DataBuffer bytes(std::size_t n, std::uint8_t fill = 0) {
    return std::make_shared<std::vector<std::uint8_t>>(n, fill);
}

// Start-up is done once per process: repeated calls, with or without a diagnostic string, return 1
// and add no line.
TEST_F(AspiTransport, StartupIsKeptForTheProcess) {
    EXPECT_EQ(aspiStartup(), 1);
    std::string diagnostic;
    EXPECT_EQ(aspiStartup(&diagnostic), 1);
    EXPECT_EQ(diagnostic, "");
}

TEST_F(AspiTransport, ExamineReadsTheAdapterLimits) {
    struct Case {
        aspi::AdapterParameters parameters;
        std::int32_t alignment, residual, maxTarget, maxTransfer;
    };
    // Per row, maximumTarget is the reported target count minus 1 (16 gives 15, 8 gives 7), the
    // residual flag becomes 1 or 0 and the alignment mask passes through; a transfer limit of
    // 0x10000 reads back as -1, while 0x20000 and 65537 are kept.
    const Case cases[] = {
        {{0x0003, true, 16, 0x20000}, 3, 1, 15, 0x20000},
        {{0x0000, false, 8, 0x10000}, 0, 0, 7, -1},
        {{0xFFFF, false, 16, 65537}, 0xFFFF, 0, 15, 65537},
    };
    for (const Case& c : cases) {
        aspi::setAdapterParameters(0, c.parameters);
        AspiRequest request;
        ASSERT_EQ(aspiExamine(request, 0), kOk);
        EXPECT_EQ(request.alignmentMask, c.alignment);
        EXPECT_EQ(request.residualSupported, c.residual);
        EXPECT_EQ(request.maximumTarget, c.maxTarget);
        EXPECT_EQ(request.maximumTransfer, c.maxTransfer);
        // maximumLun is 7 in every row, whatever the adapter reports.
        EXPECT_EQ(request.maximumLun, 7);
        EXPECT_EQ(request.adapterCount, 0); // one adapter, counted minus 1
    }
}

TEST_F(AspiTransport, ExamineOfAMissingAdapterFailsWithItsDiagnostic) {
    AspiRequest request;
    std::string diagnostic;
    request.diagnostic = &diagnostic;
    // Adapter 3 was never attached, so the service answers status 81h and one diagnostic line
    // carrying it is written.
    EXPECT_EQ(aspiExamine(request, 3), kFailed);
    EXPECT_EQ(diagnostic, "// aspiExamine.SRB_Status = x81 (129)\n");
    // Numbers outside 0 to 255 fail as well; their diagnostics are not checked.
    EXPECT_EQ(aspiExamine(request, 256), kFailed);
    EXPECT_EQ(aspiExamine(request, -1), kFailed);
    request.diagnostic = nullptr;
    EXPECT_EQ(aspiExamine(request, 3), kFailed); // no buffer, no lines
}

TEST_F(AspiTransport, RequestBlockOfEachDirection) {
    struct Case {
        const std::uint8_t* cdb;
        int cdbLength;
        std::uint8_t direction;
        std::int32_t length;
        std::uint8_t flags;
    };
    // Flags byte: 40h is set in every row, 08h is added for data in and 10h for data out.
    const Case cases[] = {
        {kRead10, 10, kDirIn, 512, 0x48},
        {kWrite10, 10, kDirOut, 65536, 0x50},
        {kTestUnitReady, 6, kDirNone, 0, 0x40},
    };
    for (const Case& c : cases) {
        auto request = std::make_shared<AspiRequest>();
        auto data = bytes(static_cast<std::size_t>(c.length), 0x5A);
        // One-byte reply; for the read it lands at data[0].
        endpoint->script(ScriptedReply::withData({0x77}));
        ASSERT_EQ(
            aspiSend(request, c.cdb, c.cdbLength, data, c.length, c.direction, 0, 1, 0, kWait),
            kOk);
        // The block is checked field by field: command code, status, adapter, flags, target and
        // LUN, data length at 12, data token at 16, sense room at 20, CDB length at 21, completion
        // event at 24, and the CDB from 48.
        const std::uint8_t* srb = request->srb;
        EXPECT_EQ(srb[0], aspi::SC_EXEC_SCSI_CMD);
        EXPECT_EQ(srb[1], aspi::SS_COMP);
        EXPECT_EQ(srb[2], 0);       // host adapter
        EXPECT_EQ(srb[3], c.flags); // direction plus event notification
        EXPECT_EQ(srb[8], 1);       // target
        EXPECT_EQ(srb[9], 0);       // LUN
        EXPECT_EQ(loadLe32(srb + 12), static_cast<std::uint32_t>(c.length));
        // The token is non-zero exactly when there is data, so the no-data command carries no
        // buffer.
        EXPECT_EQ(loadLe32(srb + 16) != 0, c.length > 0); // data token
        EXPECT_EQ(srb[20], 14);
        EXPECT_EQ(srb[21], c.cdbLength);
        EXPECT_NE(loadLe32(srb + 24), 0u); // the completion event
        EXPECT_EQ(std::memcmp(srb + 48, c.cdb, static_cast<std::size_t>(c.cdbLength)), 0);
        // The CDB area runs from 48 to 63, 16 bytes; everything past the command must be zero.
        for (int i = 48 + c.cdbLength; i < 64; ++i) {
            EXPECT_EQ(srb[i], 0) << i;
        }
        const auto sent = endpoint->commands().back();
        EXPECT_EQ(sent.cdb, std::vector<std::uint8_t>(c.cdb, c.cdb + c.cdbLength));
        EXPECT_EQ(sent.dataLength, static_cast<std::uint32_t>(c.length));
        if (c.direction == kDirOut) {
            EXPECT_EQ(sent.dataOut, *data);
        }
        // The read buffer was filled with 5Ah; byte 1 coming back 0 shows the buffer is
        // overwritten beyond the one-byte reply, not left holding the fill.
        if (c.direction == kDirIn) {
            EXPECT_EQ((*data)[0], 0x77);
            EXPECT_EQ((*data)[1], 0x00);
        }
    }
}

TEST_F(AspiTransport, OutcomesOfTheDrive) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        int result;
        std::int32_t senseLength;
    };
    // Reply that moves 100 of the 512 bytes asked for.
    auto shortRead = ScriptedReply{};
    shortRead.transferred = 100;
    // senseLength stays -1 unless the drive returned sense; only the check condition records the
    // 14 bytes the block makes room for.
    const Case cases[] = {
        {"good", ScriptedReply{}, kOk, -1},
        {"check condition", ScriptedReply::checkCondition(0x07, 0x27, 0), kFailed, 14},
        {"short transfer", shortRead, kFailed, -1},
        {"not delivered", ScriptedReply::failDelivery(), kFailed, -1},
        {"not answered in time", ScriptedReply::timeOut(), kNoResponse, -1},
    };
    for (const Case& c : cases) {
        endpoint->script(c.reply);
        auto request = std::make_shared<AspiRequest>();
        EXPECT_EQ(aspiSend(request, kRead10, 10, bytes(512), 512, kDirIn, 0, 1, 0, kWait), c.result)
            << c.name;
        EXPECT_EQ(request->senseLength, c.senseLength) << c.name;
        if (c.senseLength > 0) {
            // Sense is kept in the block right after the 64-byte command area; byte 2 is the sense
            // key and byte 12 the additional sense code, as scripted.
            ASSERT_EQ(request->sensePointer, request->srb + 64);
            EXPECT_EQ(request->sensePointer[2], 0x07);
            EXPECT_EQ(request->sensePointer[12], 0x27);
        }
    }
}

TEST_F(AspiTransport, CompletionFoldsTheStatuses) {
    struct Case {
        const char* name;
        std::uint8_t status, hostStatus, targetStatus;
        std::uint32_t bufLen; // as left in the block: the residual when reported
        std::uint8_t senseLength;
        std::int32_t residualSupported;
        bool waited;
        int code;
        std::int32_t transferred;
        std::int32_t recordedSense;
    };
    // Reading the rows: status 1 is complete, 4 error, 82h no device and 0 still pending; host
    // status 11h is selection time-out, 12h underrun and 0Bh command time-out; target status 2 is
    // check condition. With residual support, bufLen is what was left, so 12 left of 512 gives 500
    // transferred and 0 left gives 512; more left than asked (513, 600) is refused. Sense is
    // recorded only under a check condition and only up to 14 bytes, so 15 fails.
    const Case cases[] = {
        {"complete", 1, 0x11, 2, 512, 0, 0, true, 0, -1, -1},
        {"complete, residual", 1, 0, 0, 0, 0, 1, true, 0, 512, -1},
        {"complete, short residual", 1, 0, 0, 12, 0, 1, true, 12, 500, -1},
        {"complete, impossible residual", 1, 0, 0, 513, 0, 1, true, -1, -1, -1},
        {"check condition", 4, 0, 2, 512, 14, 0, true, -2, -1, 14},
        {"check condition, underrun", 4, 0x12, 2, 512, 14, 0, true, -2, 512, 14},
        {"check condition, short residual", 4, 0, 2, 12, 14, 1, true, -258, 500, 14},
        {"check condition, bad residual", 4, 0, 2, 600, 14, 1, true, -3, -1, 14},
        {"check condition, selection time-out", 4, 0x11, 2, 512, 14, 0, true, -2, -1, 14},
        {"check condition, too much sense", 4, 0, 2, 512, 15, 0, true, -1, -1, -1},
        {"error without check condition", 4, 0, 8, 512, 0, 0, true, -1, -1, -1},
        {"underrun alone", 4, 0x12, 0, 512, 0, 0, true, -1, -1, -1},
        {"selection time-out", 4, 0x11, 0, 512, 0, 0, true, -1, -1, -1},
        {"command time-out", 4, 0x0B, 0, 512, 0, 0, true, -18, -1, -1},
        {"no device", 0x82, 0, 0, 512, 0, 0, true, -1, -1, -1},
        {"still pending", 0, 0, 0, 512, 0, 0, true, -1, -1, -1},
        {"wait failed", 1, 0, 0, 512, 0, 0, false, -1, -1, -1},
    };
    for (const Case& c : cases) {
        AspiRequest request;
        request.residualSupported = c.residualSupported;
        request.srb[1] = c.status;
        request.srb[22] = c.hostStatus;
        request.srb[23] = c.targetStatus;
        platform::storeLe32(request.srb + 12, c.bufLen);
        request.srb[20] = c.senseLength;
        // aspiCompletion gets a block as the adapter would leave it after a 512-byte request; the
        // host status is ignored once the block completed (first row), and without residual
        // support the count stays -1 unless an underrun comes with a check condition.
        EXPECT_EQ(aspiCompletion(request, 512, c.waited), c.code) << c.name;
        EXPECT_EQ(request.bytesTransferred, c.transferred) << c.name;
        EXPECT_EQ(request.senseLength, c.recordedSense) << c.name;
    }
}

TEST_F(AspiTransport, DriveThatNeverAnswersTimesOut) {
    // Reply held for 600000, far past the 20 given to aspiSend below.
    endpoint->script(ScriptedReply::hang(600000));
    auto request = std::make_shared<AspiRequest>();
    auto data = bytes(512, 0x33);
    EXPECT_EQ(aspiSend(request, kRead10, 10, data, 512, kDirIn, 0, 1, 0, 20), kNoResponse);
    EXPECT_EQ(request->timeoutMs, 100800000); // the event wait is not what ended it
    // Releasing the hang lets the worker end; waitForAll makes sure its completion has happened
    // before the status byte is read.
    endpoint->releaseHangs();
    ASSERT_TRUE(platform::WorkerThread::waitForAll(platform::kWaitForever));
    EXPECT_EQ(request->srb[1], aspi::SS_COMP); // the late command finished into live memory
}

TEST_F(AspiTransport, ExpiredEventWaitLeavesTheBlockAlone) {
    endpoint->script(ScriptedReply::hang(600000));
    // aspiWorker takes a plain request whose address and timeout are set by hand; the 10 ms event
    // wait runs out long before the hang ends.
    AspiRequest request;
    request.hostAdapter = 0;
    request.target = 1;
    request.lun = 0;
    request.timeoutMs = 10;
    std::string diagnostic;
    request.diagnostic = &diagnostic;
    std::vector<std::uint8_t> data(512, 0x44);
    EXPECT_EQ(aspiWorker(request, kRead10, 10, &data, 512, kDirIn), kFailed);
    EXPECT_EQ(diagnostic, "// aspiSayForMilliSeconds.WaitForSingleObject");
    // The adapter finishes after the caller gave up: neither the block nor the data change.
    endpoint->releaseHangs();
    ASSERT_TRUE(platform::WorkerThread::waitForAll(platform::kWaitForever));
    EXPECT_EQ(request.srb[1], aspi::SS_PENDING);
    EXPECT_EQ(data, std::vector<std::uint8_t>(512, 0x44));
}

// Each row breaks one argument: target 2 and adapter 4 have nothing attached, 257 and -1 do not
// fit a byte, and 17 bytes exceed the 16-byte CDB area.
TEST_F(AspiTransport, BadArgumentsFailAndNothingIsSent) {
    const std::uint8_t longCdb[17] = {0x28};
    struct Case {
        const char* name;
        const std::uint8_t* cdb;
        int cdbLength;
        DataBuffer data;
        std::int32_t length;
        std::uint8_t direction;
        int ha, target, lun;
    };
    const Case cases[] = {
        {"cdb longer than 16", longCdb, 17, bytes(512), 512, kDirIn, 0, 1, 0},
        {"null cdb with a length", nullptr, 10, bytes(512), 512, kDirIn, 0, 1, 0},
        {"null data with a length", kRead10, 10, nullptr, 512, kDirIn, 0, 1, 0},
        {"data shorter than its length", kRead10, 10, bytes(10), 512, kDirIn, 0, 1, 0},
        {"unknown direction", kRead10, 10, bytes(512), 512, 7, 0, 1, 0},
        {"address beyond a byte", kRead10, 10, bytes(512), 512, kDirIn, 0, 257, 0},
        {"negative address", kRead10, 10, bytes(512), 512, kDirIn, -1, 1, 0},
        {"nobody at the address", kRead10, 10, bytes(512), 512, kDirIn, 0, 2, 0},
        {"no such adapter", kRead10, 10, bytes(512), 512, kDirIn, 4, 1, 0},
        {"empty cdb", kRead10, 0, bytes(512), 512, kDirIn, 0, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(aspiSend(std::make_shared<AspiRequest>(), c.cdb, c.cdbLength, c.data, c.length,
                           c.direction, c.ha, c.target, c.lun, kWait),
                  kFailed)
            << c.name;
    }
    // Every refusal happens before a command is issued, so the drive saw nothing.
    EXPECT_TRUE(endpoint->commands().empty());
    // A null request is refused too.
    EXPECT_EQ(aspiSend(nullptr, kRead10, 10, bytes(512), 512, kDirIn, 0, 1, 0, kWait), kFailed);

    // More sense than the block has room for.
    AspiRequest request;
    request.hostAdapter = 0;
    request.target = 1;
    request.lun = 0;
    // Sense room above 14, the value every block carries in byte 20, is rejected.
    request.maximumSenseLength = 17;
    EXPECT_EQ(aspiWorker(request, kTestUnitReady, 6, nullptr, 0, kDirNone), kFailed);
    request.maximumSenseLength = 14;
    // With the sense room back at 14, a negative timeout alone is enough to refuse the call.
    request.timeoutMs = -1;
    EXPECT_EQ(aspiWorker(request, kTestUnitReady, 6, nullptr, 0, kDirNone), kFailed);
    EXPECT_TRUE(endpoint->commands().empty());
}

} // namespace
