// The SG_IO endpoint against a stand-in for the kernel call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/sgioendpoint.h"

using namespace platform;

namespace {

// The fake kernel records the request it was given, copies out the data for writes, and fills the
// buffer with "fill" for reads. It then either fails with EIO when rc is negative or writes back
// the set status, residual and sense. The sense is cut to mx_sb_len: with 18 bytes offered and a
// capacity of 14, 14 are copied and sb_len_wr is 14.
struct Kernel {
    sg_io_hdr_t seen{};
    std::vector<std::uint8_t> cdb;
    std::vector<std::uint8_t> dataOut;
    int rc = 0;
    unsigned char status = 0;
    unsigned short host = 0, driver = 0;
    int resid = 0;
    std::vector<std::uint8_t> sense;
    std::uint8_t fill = 0;

    SgIoEndpoint::IoctlFunction function() {
        return [this](int, sg_io_hdr_t& r) {
            seen = r;
            cdb.assign(r.cmdp, r.cmdp + r.cmd_len);
            if (r.dxfer_direction == SG_DXFER_TO_DEV) {
                auto* p = static_cast<std::uint8_t*>(r.dxferp);
                dataOut.assign(p, p + r.dxfer_len);
            }
            if (r.dxfer_direction == SG_DXFER_FROM_DEV) {
                // The read buffer is filled before the rc check, so a failed call still overwrites
                // the caller's data.
                std::memset(r.dxferp, fill, r.dxfer_len);
            }
            if (rc < 0) {
                errno = EIO;
                return -1;
            }
            r.status = status;
            r.host_status = host;
            r.driver_status = driver;
            r.resid = resid;
            const auto n = std::min<std::size_t>(sense.size(), r.mx_sb_len);
            if (n > 0) {
                std::memcpy(r.sbp, sense.data(), n);
            }
            r.sb_len_wr = static_cast<unsigned char>(n);
            return 0;
        };
    }
};

TEST(SgIoEndpoint, RequestFieldsFollowTheExchange) {
    struct Case {
        ScsiDirection direction;
        std::uint32_t length;
        int sgDirection;
        std::uint32_t timeoutSeconds;
        unsigned timeoutMs;
    };
    // The timeout is turned from seconds to milliseconds with a floor and a ceiling. 5 s gives
    // 5000 ms. 100800 s is capped at 86400000 ms, which is one day. 0 s gives 1000 ms. With
    // direction None, the length of 512 is not passed on: dxfer_len and transferred are both 0.
    const Case cases[] = {
        {ScsiDirection::None, 0, SG_DXFER_NONE, 5, 5000},
        {ScsiDirection::In, 512, SG_DXFER_FROM_DEV, 100800, 86400000},
        {ScsiDirection::Out, 65536, SG_DXFER_TO_DEV, 0, 1000},
        {ScsiDirection::None, 512, SG_DXFER_NONE, 30, 30000}, // no direction: no data phase
    };
    for (const Case& c : cases) {
        Kernel kernel;
        kernel.fill = 0x3C;
        SgIoEndpoint endpoint(-1, kernel.function());
        std::vector<std::uint8_t> data(c.length, 0x9A);
        const std::uint8_t cdb[10] = {0x2A, 0, 0, 0, 0x10, 0, 0, 0, 1, 0};
        ScsiExchange x;
        x.cdb = cdb;
        x.cdbLength = 10;
        x.direction = c.direction;
        x.data = data.data();
        x.dataLength = c.length;
        x.timeoutSeconds = c.timeoutSeconds;
        x.senseCapacity = 14;
        ASSERT_TRUE(endpoint.execute(x));
        // 'S' is the interface id that the SG_IO request header requires.
        EXPECT_EQ(kernel.seen.interface_id, 'S');
        EXPECT_EQ(kernel.seen.dxfer_direction, c.sgDirection);
        EXPECT_EQ(kernel.seen.dxfer_len, c.sgDirection == SG_DXFER_NONE ? 0u : c.length);
        EXPECT_EQ(kernel.seen.timeout, c.timeoutMs);
        EXPECT_EQ(kernel.seen.mx_sb_len, 14);
        EXPECT_EQ(kernel.cdb, std::vector<std::uint8_t>(cdb, cdb + 10));
        EXPECT_EQ(x.transferred, c.sgDirection == SG_DXFER_NONE ? 0u : c.length);
        if (c.sgDirection == SG_DXFER_TO_DEV) {
            EXPECT_EQ(kernel.dataOut, data);
        }
        if (c.sgDirection == SG_DXFER_FROM_DEV) {
            EXPECT_EQ(data, std::vector<std::uint8_t>(c.length, 0x3C));
        }
    }
}

TEST(SgIoEndpoint, OutcomesOfTheKernelCall) {
    struct Case {
        const char* name;
        int rc;
        unsigned char status;
        unsigned short host, driver;
        int resid;
        std::size_t senseOffered;
        bool delivered;
        std::uint32_t transferred;
        std::uint8_t senseLength;
        bool timedOut = false;
    };
    // Transferred is the data length minus the residual, kept within 0..length. A residual of 12
    // gives 500, 9999 gives 0, and -5 is ignored, giving 512. A check condition with driver status
    // 0x08 is still delivered with its sense. An ioctl failure or a host error is not delivered.
    // The host and driver time-out codes also set timedOut.
    const Case cases[] = {
        {"good", 0, 0, 0, 0, 0, 0, true, 512, 0},
        {"short", 0, 0, 0, 0, 12, 0, true, 500, 0},
        {"check condition", 0, 2, 0, 0x08, 0, 18, true, 512, 14},
        {"residual beyond the length", 0, 0, 0, 0, 9999, 0, true, 0, 0},
        {"negative residual", 0, 0, 0, 0, -5, 0, true, 512, 0},
        {"ioctl failed", -1, 0, 0, 0, 0, 0, false, 0, 0},
        {"host error", 0, 0, 0x01, 0, 0, 0, false, 0, 0},
        {"host time-out", 0, 0, 0x03, 0, 0, 0, false, 0, 0, true},
        {"driver time-out", 0, 0, 0, 0x06, 0, 0, false, 0, 0, true},
    };
    for (const Case& c : cases) {
        Kernel kernel;
        kernel.rc = c.rc;
        kernel.status = c.status;
        kernel.host = c.host;
        kernel.driver = c.driver;
        kernel.resid = c.resid;
        // 18 sense bytes are offered against a capacity of 14, so the "check condition" case
        // expects a senseLength of 14.
        kernel.sense.assign(c.senseOffered, 0x70);
        SgIoEndpoint endpoint(-1, kernel.function());
        std::vector<std::uint8_t> data(512);
        const std::uint8_t cdb[10] = {0x28};
        ScsiExchange x;
        x.cdb = cdb;
        x.cdbLength = 10;
        x.direction = ScsiDirection::In;
        x.data = data.data();
        x.dataLength = 512;
        x.senseCapacity = 14;
        EXPECT_EQ(endpoint.execute(x), c.delivered) << c.name;
        EXPECT_EQ(x.timedOut, c.timedOut) << c.name;
        if (c.delivered) {
            EXPECT_EQ(x.status, c.status) << c.name;
            EXPECT_EQ(x.transferred, c.transferred) << c.name;
            EXPECT_EQ(x.senseLength, c.senseLength) << c.name;
        }
    }
}

// A CDB longer than 16 bytes, or an input exchange with a length but no buffer, is rejected before
// the ioctl. The flag shows the function was never called.
TEST(SgIoEndpoint, MalformedExchangesAreNotSent) {
    bool called = false;
    SgIoEndpoint endpoint(-1, [&called](int, sg_io_hdr_t&) {
        called = true;
        return 0;
    });
    const std::uint8_t cdb[17] = {};
    ScsiExchange tooLong;
    tooLong.cdb = cdb;
    tooLong.cdbLength = 17;
    EXPECT_FALSE(endpoint.execute(tooLong));
    ScsiExchange noData;
    noData.cdb = cdb;
    noData.cdbLength = 10;
    noData.direction = ScsiDirection::In;
    noData.dataLength = 512;
    EXPECT_FALSE(endpoint.execute(noData));
    EXPECT_FALSE(called);
}

} // namespace
