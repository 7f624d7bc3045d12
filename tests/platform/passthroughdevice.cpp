// The pass-through request block as the device object reads and answers it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/directbuffers.h"
#include "platform/handles.h"
#include "platform/lasterror.h"
#include "platform/littleendian.h"
#include "platform/passthroughdevice.h"
#include "support/recordingendpoint.h"

using namespace platform;
using testsupport::RecordingEndpoint;
using testsupport::ScriptedReply;

namespace {

// The size of the request block before its data: the data offset that request() writes into it.
constexpr std::uint32_t kBlock = 324;

// A well-formed buffered request: READ-like CDB, sense at 64, data at 324.
std::vector<std::uint8_t> request(std::uint8_t dataIn, std::uint32_t length) {
    // Zero-filled, so any field that request() does not set reads as 0.
    std::vector<std::uint8_t> b(kBlock + length, 0);
    // Header length 44 at offset 0; a value of 48 is refused.
    storeLe16(&b[0], 44);
    // Byte 6 is the CDB length, 7 the sense length asked for, and 8 the direction: 1 is in, 0 out,
    // 2 no data; 3 is refused.
    b[6] = 10;
    b[7] = 14;
    b[8] = dataIn;
    // Bytes 12, 16, 20 and 24 hold the data length, timeout in seconds, data offset (or direct
    // token) and sense offset.
    storeLe32(&b[12], length);
    storeLe32(&b[16], 100800);
    storeLe32(&b[20], kBlock);
    storeLe32(&b[24], 64);
    const std::uint8_t cdb[10] = {0x28, 0, 0, 0, 0, 7, 0, 0, 1, 0};
    // The CDB bytes start at offset 28; only the first b[6] of them are sent, up to 16.
    std::memcpy(&b[28], cdb, sizeof cdb);
    return b;
}

struct Fixture {
    std::shared_ptr<RecordingEndpoint> endpoint = std::make_shared<RecordingEndpoint>();
    // The device sends its commands to the recording endpoint, so the tests can read what reached
    // the drive.
    PassThroughDevice device{endpoint, "E:"};

    // Passes the same buffer as input and output, so the answer is written back into the request.
    bool run(std::uint32_t code, std::vector<std::uint8_t>& b, std::uint32_t* returned = nullptr) {
        std::uint32_t count = 0;
        const auto size = static_cast<std::uint32_t>(b.size());
        const bool ok = device.ioControl(code, b.data(), size, b.data(), size, &count);
        if (returned != nullptr) {
            *returned = count;
        }
        return ok;
    }
};

TEST(PassThroughDevice, BufferedDataInLandsAtTheDataOffset) {
    Fixture f;
    f.endpoint->script(ScriptedReply::withData({0xAA, 0xBB, 0xCC}));
    auto b = request(1, 512);
    std::uint32_t returned = 0;
    ASSERT_TRUE(f.run(IOCTL_SCSI_PASS_THROUGH, b, &returned));
    EXPECT_EQ(b[2], 0);
    // The test expects the data length left at 512 even though the scripted reply carries only
    // three bytes.
    EXPECT_EQ(loadLe32(&b[12]), 512u);
    EXPECT_EQ(b[7], 0); // no sense came back
    EXPECT_EQ(b[324], 0xAA);
    EXPECT_EQ(b[326], 0xCC);
    // The returned count is the data offset plus the data length: 324 + 512 = 836.
    EXPECT_EQ(returned, 324u + 512u);

    const auto commands = f.endpoint->commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].cdb, (std::vector<std::uint8_t>{0x28, 0, 0, 0, 0, 7, 0, 0, 1, 0}));
    EXPECT_EQ(commands[0].direction, ScsiDirection::In);
    EXPECT_EQ(commands[0].dataLength, 512u);
    EXPECT_EQ(commands[0].timeoutSeconds, 100800u);
    // senseCapacity is the sense length from byte 7.
    EXPECT_EQ(commands[0].senseCapacity, 14);
}

TEST(PassThroughDevice, BufferedDataOutIsSentFromTheDataOffset) {
    Fixture f;
    auto b = request(0, 4);
    // With a CDB length of 6, only the first six of the ten CDB bytes are sent.
    b[6] = 6;
    b[324] = 1, b[325] = 2, b[326] = 3, b[327] = 4;
    ASSERT_TRUE(f.run(IOCTL_SCSI_PASS_THROUGH, b));
    const auto commands = f.endpoint->commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].direction, ScsiDirection::Out);
    EXPECT_EQ(commands[0].dataOut, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(commands[0].cdb.size(), 6u);
}

TEST(PassThroughDevice, CheckConditionWritesStatusSenseAndShortLength) {
    Fixture f;
    // The checkCondition arguments appear at sense bytes 2 and 12; transferred = 100 becomes the
    // new data length.
    auto reply = ScriptedReply::checkCondition(0x07, 0x27, 0x00);
    reply.transferred = 100;
    f.endpoint->script(reply);
    auto b = request(1, 512);
    ASSERT_TRUE(f.run(IOCTL_SCSI_PASS_THROUGH, b));
    EXPECT_EQ(b[2], 2);
    EXPECT_EQ(loadLe32(&b[12]), 100u);
    // Sense is trimmed to the 14 bytes asked for, so byte 7 becomes 14 and b[64+14] stays 0.
    EXPECT_EQ(b[7], 14); // 18 bytes offered, 14 asked for
    EXPECT_EQ(b[64], 0x70);
    EXPECT_EQ(b[64 + 2], 0x07);
    EXPECT_EQ(b[64 + 12], 0x27);
    EXPECT_EQ(b[64 + 14], 0); // nothing past the length asked for
}

TEST(PassThroughDevice, DirectRequestReachesRegisteredMemoryOnly) {
    Fixture f;
    std::vector<std::uint8_t> memory(20000, 0);
    f.endpoint->script(ScriptedReply::withData({9, 8, 7}));
    auto b = request(1, 0);
    storeLe32(&b[12], static_cast<std::uint32_t>(memory.size()));
    {
        // Registers memory under a non-zero token that the request carries at offset 20 instead of
        // a data offset. Leaving the scope unregisters it.
        DirectBufferToken token(memory.data(), static_cast<std::uint32_t>(memory.size()));
        ASSERT_NE(token.value(), 0u);
        storeLe32(&b[20], token.value());
        ASSERT_TRUE(f.run(IOCTL_SCSI_PASS_THROUGH_DIRECT, b));
        EXPECT_EQ(memory[0], 9);
        EXPECT_EQ(memory[2], 7);
        EXPECT_EQ(loadLe32(&b[12]), 20000u);

        // More than was registered under the token is refused.
        storeLe32(&b[12], 20001);
        // Reset first, so that the error checked next can only come from this call.
        setLastError(ERROR_SUCCESS);
        EXPECT_FALSE(f.run(IOCTL_SCSI_PASS_THROUGH_DIRECT, b));
        EXPECT_EQ(getLastError(), ERROR_INVALID_PARAMETER);
    }
    // A token that is gone, or one never given, names no memory.
    storeLe32(&b[12], 16);
    EXPECT_FALSE(f.run(IOCTL_SCSI_PASS_THROUGH_DIRECT, b));
    storeLe32(&b[20], 0);
    EXPECT_FALSE(f.run(IOCTL_SCSI_PASS_THROUGH_DIRECT, b));
    EXPECT_EQ(getLastError(), ERROR_INVALID_PARAMETER);
    // Of all the direct calls, only the first valid one reached the endpoint.
    EXPECT_EQ(f.endpoint->commands().size(), 1u);
}

TEST(PassThroughDevice, MalformedRequestsAreRefusedBeforeTheDrive) {
    struct Case {
        const char* name;
        std::uint32_t code;
        std::function<void(std::vector<std::uint8_t>&)> spoil;
        std::uint32_t size; // 0: the whole block
    };
    // Each case spoils one field of a valid 836-byte block. For example, length 513 needs 324 +
    // 513 = 837 bytes, sense offset 830 needs 830 + 14 = 844, and 0xFFFFFFFF added to 324 wraps in
    // 32 bits to 323, which a check on the sum alone would pass.
    const Case cases[] = {
        {"header length", IOCTL_SCSI_PASS_THROUGH, [](auto& b) { storeLe16(&b[0], 48); }, 0},
        {"cdb too long", IOCTL_SCSI_PASS_THROUGH, [](auto& b) { b[6] = 17; }, 0},
        {"unknown direction", IOCTL_SCSI_PASS_THROUGH, [](auto& b) { b[8] = 3; }, 0},
        {"data without direction", IOCTL_SCSI_PASS_THROUGH, [](auto& b) { b[8] = 2; }, 0},
        {"data past the block", IOCTL_SCSI_PASS_THROUGH, [](auto& b) { storeLe32(&b[12], 513); },
         0},
        {"data offset past the block", IOCTL_SCSI_PASS_THROUGH,
         [](auto& b) { storeLe32(&b[20], 0xFFFFFFF0u); }, 0},
        {"data offset inside the header", IOCTL_SCSI_PASS_THROUGH,
         [](auto& b) { storeLe32(&b[20], 8); }, 0},
        {"huge length wraps", IOCTL_SCSI_PASS_THROUGH,
         [](auto& b) { storeLe32(&b[12], 0xFFFFFFFFu); }, 0},
        {"sense past the block", IOCTL_SCSI_PASS_THROUGH, [](auto& b) { storeLe32(&b[24], 830); },
         0},
        {"sense offset wraps", IOCTL_SCSI_PASS_THROUGH,
         [](auto& b) { storeLe32(&b[24], 0xFFFFFFFFu); }, 0},
        {"sense inside the header", IOCTL_SCSI_PASS_THROUGH, [](auto& b) { storeLe32(&b[24], 4); },
         0},
        {"block shorter than a header", IOCTL_SCSI_PASS_THROUGH, [](auto&) {}, 43},
        {"direct without a token", IOCTL_SCSI_PASS_THROUGH_DIRECT, [](auto&) {}, 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        auto b = request(1, 512);
        c.spoil(b);
        const std::uint32_t size = c.size ? c.size : static_cast<std::uint32_t>(b.size());
        setLastError(ERROR_SUCCESS);
        // Preset to 5 to show that a refused call resets the count to 0.
        std::uint32_t returned = 5;
        EXPECT_FALSE(f.device.ioControl(c.code, b.data(), size, b.data(), size, &returned))
            << c.name;
        EXPECT_EQ(getLastError(), ERROR_INVALID_PARAMETER) << c.name;
        EXPECT_EQ(returned, 0u) << c.name;
        EXPECT_TRUE(f.endpoint->commands().empty()) << c.name;
    }
    Fixture f;
    // A null input buffer is refused with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(f.device.ioControl(IOCTL_SCSI_PASS_THROUGH, nullptr, 324, nullptr, 0, nullptr));
    EXPECT_EQ(getLastError(), ERROR_INVALID_PARAMETER);
}

TEST(PassThroughDevice, FailedDeliveryLeavesTheBlockAsItWas) {
    Fixture f;
    f.endpoint->script(ScriptedReply::failDelivery());
    auto b = request(1, 16);
    const auto before = b;
    EXPECT_FALSE(f.run(IOCTL_SCSI_PASS_THROUGH, b));
    EXPECT_EQ(getLastError(), ERROR_IO_DEVICE);
    // On a failed delivery nothing is written back, not even status or length.
    EXPECT_EQ(b, before);
}

TEST(PassThroughDevice, AnswerGoesToASeparateOutputBlock) {
    Fixture f;
    f.endpoint->script(ScriptedReply::withData({0x5A}));
    auto in = request(1, 8);
    // Filled with 0xEE so the checks show that header and data were copied into out.
    std::vector<std::uint8_t> out(in.size(), 0xEE);
    std::uint32_t returned = 0;
    ASSERT_TRUE(f.device.ioControl(IOCTL_SCSI_PASS_THROUGH, in.data(),
                                   static_cast<std::uint32_t>(in.size()), out.data(),
                                   static_cast<std::uint32_t>(out.size()), &returned));
    EXPECT_EQ(loadLe16(&out[0]), 44);
    EXPECT_EQ(out[324], 0x5A);
    EXPECT_EQ(in[324], 0); // the input block is not written
}

TEST(PassThroughDevice, VolumeLockPairsWithUnlock) {
    Fixture f;
    // Unlocking needs a held lock; a second lock fails while the first is held; a code the device
    // does not handle yields ERROR_INVALID_FUNCTION.
    EXPECT_FALSE(f.device.ioControl(FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_EQ(getLastError(), ERROR_NOT_LOCKED);
    EXPECT_TRUE(f.device.ioControl(FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_FALSE(f.device.ioControl(FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_TRUE(f.device.ioControl(FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_FALSE(f.device.ioControl(0x12345, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_EQ(getLastError(), ERROR_INVALID_FUNCTION);
}

} // namespace
