// The zone state read back from the drive's status block.
#include "operations/operationstate.h"

#include <gtest/gtest.h>

#include <cstring>

#include "device/controlblock.h"

namespace {

using operations::OperationState;
using operations::ZoneState;

// A framed status block as the drive sends it (CRC low byte first).
device::StatusBlock statusBlock(std::uint8_t securePresent, std::uint8_t zoneCount,
                                std::uint16_t locked, std::uint16_t writeProtect,
                                const char* hint) {
    // The zeroed buffer fills each field left out. Byte 0 gives the length N = 52: zone flags at 4
    // and 5, state words at 6 and 8, and the hint at 12..51.
    std::uint8_t raw[512] = {};
    raw[0] = 52; // N: the fields up to the end of the hint
    raw[4] = securePresent;
    raw[5] = zoneCount;
    raw[6] = std::uint8_t(locked);
    raw[8] = std::uint8_t(writeProtect);
    // The hint is copied without its terminator, and the zeroed bytes after it end it.
    std::memcpy(raw + 12, hint, std::strlen(hint));
    // CRC-16 with polynomial 0x1021, start value 0xFFFF, most significant bit first, over bytes
    // 0..51.
    std::uint16_t crc = 0xFFFF;
    for (int i = 0; i < 52; ++i) {
        crc ^= std::uint16_t(raw[i] << 8);
        for (int b = 0; b < 8; ++b) {
            crc = (crc & 0x8000) ? std::uint16_t((crc << 1) ^ 0x1021) : std::uint16_t(crc << 1);
        }
    }
    // The CRC is stored low byte first at 52 and 53, right after the N bytes.
    raw[52] = std::uint8_t(crc);
    raw[53] = std::uint8_t(crc >> 8);
    device::StatusBlock status;
    device::parseStatusBlock(raw, status);
    return status;
}

// Each row sets the secure flag, zone count, lock and write-protect, and gives the zone state, its
// text and the derived flags. A secure zone with the lock set shows the public zone.
TEST(ZoneState, StatesFromTheStatusBlock) {
    struct Case {
        std::uint8_t present, count;
        std::uint16_t locked, wp;
        ZoneState state;
        const char* text;
        bool loggedIn, twoZones, noLayout;
    };
    const Case cases[] = {
        {0, 0, 0, 0, ZoneState::Blank, "", false, false, true},
        {0, 1, 0, 1, ZoneState::PublicOnly, "Public Zone Only", false, false, false},
        {1, 2, 0, 0, ZoneState::SecureLoggedIn, "Secure Zone", true, true, false},
        {1, 2, 1, 0, ZoneState::PublicLoggedOff, "Public Zone", false, true, false},
    };
    for (const Case& c : cases) {
        OperationState state;
        state.applyStatus(statusBlock(c.present, c.count, c.locked, c.wp, "my hint"));
        EXPECT_EQ(state.zone, c.state);
        EXPECT_EQ(state.zoneText(), c.text);
        EXPECT_EQ(state.loggedIn, c.loggedIn);
        EXPECT_EQ(state.twoZones, c.twoZones);
        EXPECT_EQ(state.noLayout, c.noLayout);
        EXPECT_EQ(state.writeProtected, c.wp != 0);
        EXPECT_EQ(state.writeProtectText(), c.wp ? "Write-Protect ON" : "Write-Protect OFF");
        EXPECT_EQ(state.storedHint, "my hint");
    }
}

TEST(ZoneState, AllZeroBlockIsBlankAndUnknownShapesKeepTheFlags) {
    OperationState state;
    state.applyStatus(statusBlock(1, 2, 0, 0, ""));
    // A default-constructed block, fed straight to applyStatus.
    device::StatusBlock zeros;
    state.applyStatus(zeros);
    EXPECT_EQ(state.zone, ZoneState::Blank);
    EXPECT_TRUE(state.noLayout);
    // The earlier logged-in value survives, because the zeros carry no secure zone.
    EXPECT_TRUE(state.loggedIn) << "the logged-in flag is written only with a secure zone";

    // Two zones claimed without a secure zone: flags stay, but the drive has a layout.
    state.applyStatus(statusBlock(0, 2, 0, 0, ""));
    // No secure zone with a count of 2 matches no state, so the zone stays Blank while noLayout
    // turns false.
    EXPECT_EQ(state.zone, ZoneState::Blank);
    EXPECT_FALSE(state.noLayout);
}

TEST(ZoneState, HintIsCutTo40Characters) {
    // 40 characters fill bytes 12..51 exactly, up to the CRC.
    std::string hint(40, 'h');
    OperationState state;
    state.applyStatus(statusBlock(0, 1, 0, 0, hint.c_str()));
    EXPECT_EQ(state.storedHint, hint);
}

TEST(ZoneState, BlockFailingItsCrcChangesNothing) {
    OperationState state;
    state.applyStatus(statusBlock(1, 2, 1, 0, "kept"));
    device::StatusBlock bad = statusBlock(0, 0, 0, 1, "");
    // Flipping the CRC's low byte makes the frame fail its check.
    bad.raw[52] ^= 0xFF;
    device::StatusBlock reparsed;
    device::parseStatusBlock(bad.raw, reparsed);
    ASSERT_EQ(reparsed.failureKind, device::kFailureBadStatusBlock);
    // The failed block leaves the zone, the layout flag and the hint from the earlier block.
    state.applyStatus(reparsed);
    EXPECT_EQ(state.zone, ZoneState::PublicLoggedOff);
    EXPECT_FALSE(state.noLayout) << "a garbled block must not make the drive look blank";
    EXPECT_EQ(state.storedHint, "kept");
}

} // namespace
