/*
 * Checks the static command table and the CDB builders that the wrappers send from. findCommand
 * maps a one-byte id to a CommandSpec holding the CDB template, data length, direction and
 * time-out, or to nullptr. The sector specs are checked only for length, direction and time-out,
 * because their bytes are produced per request by buildSectorCdb, and the zone layout CDB is
 * filled in by buildZoneLayoutCdb. CommandRequest takes its time-out from the spec unless
 * ZENTRIK_COMMAND_TIMEOUT_MS holds a valid value. The time-out test changes the process
 * environment and unsets the variable at its end, so later tests see each command's own time-out.
 */
#include "device/commandtable.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "device/commandrequest.h"
#include "device/commands.h"

namespace {

using namespace device;
using Bytes = std::vector<std::uint8_t>;

// One row of the expected table: the id, its full CDB template, the data phase length in bytes and
// its direction, and the time-out in milliseconds.
struct Expected {
    std::uint8_t id;
    Bytes cdb;
    std::int32_t dataLength;
    std::uint8_t direction;
    std::uint32_t timeoutMs;
};

// The drive's command set, byte for byte.
const Expected kExpected[] = {
    {1,
     {0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0x01, 0x02, 0x10, 0x01},
     512,
     kDirOut,
     5000},
    {2,
     {0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0x02, 0x02, 0x10, 0x01},
     512,
     kDirOut,
     5000},
    {4, {0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0, 0, 0}, 0, kDirNone, 5000},
    {5, {0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0x05, 0, 0, 0}, 0, kDirNone, 5000},
    {7,
     {0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0x07, 0x02, 0x10, 0x01},
     512,
     kDirOut,
     40000},
    {8,
     {0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x01, 0x10, 0x01},
     512,
     kDirIn,
     5000},
    {9, {0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0x09, 0, 0, 0}, 0, kDirNone, 5000},
    {11, {0, 0, 0, 0, 0, 0}, 0, kDirNone, 5000},
    {12, {0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0, 0, 0}, 0, kDirNone, 5000},
    {13, {0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0D, 0, 0, 0}, 0, kDirNone, 900000},
    {16, {0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0B, 0, 0, 0}, 0, kDirNone, 30000},
    {18, {0x12, 0, 0, 0, 0x24, 0}, 36, kDirIn, 5000},
    {176,
     {0xF0, 0x41, 0xB0, 0xE0, 0, 0, 0, 0xC2, 0x4F, 0, 0, 0, 0xD0, 0x01, 0x10, 0x01},
     512,
     kDirIn,
     5000},
    {193,
     {0xF0, 0x41, 0xC1, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x01, 0x10, 0x01},
     512,
     kDirIn,
     5000},
    {231, {0xF0, 0x41, 0xE7, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, kDirNone, 5000},
    {236, {0xF0, 0x41, 0xEC, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x10, 0x01}, 512, kDirIn, 5000},
    {241, {0xF1, 0x41, 0, 0, 0, 0}, 11, kDirIn, 5000},
    {243, {0xF3, 0x41, 0, 0, 0, 0}, 0, kDirNone, 5000},
    {244, {0xF4, 0x41, 0, 0, 0, 0}, 0, kDirNone, 5000},
};

// spec->name goes into the trace so that a failing row is reported by name. The length is asserted
// first, so the byte comparison runs only when cdbLength matches the expected size.
TEST(CommandTable, EveryTemplateByteForByte) {
    for (const Expected& e : kExpected) {
        const CommandSpec* spec = findCommand(e.id);
        ASSERT_NE(spec, nullptr) << "id " << int(e.id);
        SCOPED_TRACE(spec->name);
        EXPECT_EQ(spec->id, e.id);
        ASSERT_EQ(spec->cdbLength, e.cdb.size());
        EXPECT_EQ(Bytes(spec->cdb, spec->cdb + spec->cdbLength), e.cdb);
        EXPECT_EQ(spec->dataLength, e.dataLength);
        EXPECT_EQ(spec->direction, e.direction);
        EXPECT_EQ(spec->timeoutMs, e.timeoutMs);
    }
}

// Both sector commands have a 10-byte CDB and a 5000 ms time-out; Read10 moves data in and Write10
// moves data out.
TEST(CommandTable, SectorCommandsAreBuiltPerRequest) {
    for (std::uint8_t id : {kRead10, kWrite10}) {
        const CommandSpec* spec = findCommand(id);
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(spec->cdbLength, 10);
        EXPECT_EQ(spec->direction, id == kRead10 ? kDirIn : kDirOut);
        EXPECT_EQ(spec->timeoutMs, 5000u);
    }
}

// Every id from 0 to 255 must give nullptr unless it is in the table or is 40 or 42, which
// findCommand also answers for. The set holds the known ids, so each id needs only one lookup.
TEST(CommandTable, IdsOutsideTheTableAreUnknown) {
    std::set<int> known = {40, 42};
    for (const Expected& e : kExpected)
        known.insert(e.id);
    for (int id = 0; id < 256; ++id) {
        if (!known.count(id)) {
            EXPECT_EQ(findCommand(static_cast<std::uint8_t>(id)), nullptr) << "id " << id;
        }
    }
}

// The first sector goes big-endian into bytes 2 to 5 and the count into bytes 7 and 8. For
// example, sector 0x12345678 with 128 sectors gives 12 34 56 78 and then 00 80. The 0xFFFFFFFF and
// 0xFFFF cases show that the largest values are carried without truncation.
TEST(CommandTable, SectorCdb) {
    struct Case {
        std::uint8_t id;
        std::uint32_t first;
        std::uint16_t count;
        Bytes cdb;
    };
    const Case cases[] = {
        {kRead10, 0, 1, {0x28, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0}},
        {kRead10, 0x12345678, 128, {0x28, 0, 0x12, 0x34, 0x56, 0x78, 0, 0x00, 0x80, 0}},
        {kWrite10, 0xFFFFFFFF, 0x0102, {0x2A, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0x01, 0x02, 0}},
        {kWrite10, 63, 0xFFFF, {0x2A, 0, 0, 0, 0, 63, 0, 0xFF, 0xFF, 0}},
    };
    for (const Case& c : cases) {
        std::uint8_t cdb[10];
        buildSectorCdb(c.id, c.first, c.count, cdb);
        EXPECT_EQ(Bytes(cdb, cdb + 10), c.cdb) << "sector " << c.first;
    }
}

// The builder writes the id 7 template with the zone count in byte 8 and the secure flag in byte
// 9. Both cases check that the two values land there and that the other 14 bytes stay fixed.
TEST(CommandTable, ZoneLayoutCdbCarriesCountAndFlag) {
    struct Case {
        std::uint8_t zoneCount, secureFlag;
    };
    for (Case c : {Case{1, 0}, Case{2, 1}}) {
        std::uint8_t cdb[16];
        buildZoneLayoutCdb(c.zoneCount, c.secureFlag, cdb);
        Bytes expected = {0xF0,        0x41,         0x61, 0xE0, 0,    0,    0,    0,
                          c.zoneCount, c.secureFlag, 0,    0,    0x07, 0x02, 0x10, 0x01};
        EXPECT_EQ(Bytes(cdb, cdb + 16), expected);
    }
}

// The test override of the time-outs: a valid value replaces every command's own; anything else
// leaves the drive's time-outs as they are.
TEST(CommandTimeout, OverrideReplacesEveryCommandsOwnOnlyWhenValid) {
    // Each case holds the variable's value, or nullptr for unset, and the time-outs then expected
    // for SecureErase (900000 ms of its own) and ReadStatus (5000 ms of its own).
    const struct {
        const char* value;
        std::uint32_t erase;
        std::uint32_t status;
    } cases[] = {
        {nullptr, 900000, 5000}, {"", 900000, 5000},    {"750", 750, 750},
        {"0", 900000, 5000},     {"12x", 900000, 5000}, {"99999999999", 900000, 5000},
    };
    // Only "750" replaces both time-outs. Unset, empty, zero, trailing characters as in "12x", and
    // "99999999999", which is beyond 32 bits, all leave each command's own time-out.
    for (const auto& c : cases) {
        if (c.value == nullptr) {
            unsetenv("ZENTRIK_COMMAND_TIMEOUT_MS");
        } else {
            setenv("ZENTRIK_COMMAND_TIMEOUT_MS", c.value, 1);
        }
        const std::string name = c.value == nullptr ? "unset" : c.value;
        EXPECT_EQ(CommandRequest(0, kSecureErase).timeoutMs(), c.erase) << name;
        EXPECT_EQ(CommandRequest(0, kReadStatus).timeoutMs(), c.status) << name;
    }
    // The variable is cleared after the loop so that the last case's value does not reach other
    // tests in the process.
    unsetenv("ZENTRIK_COMMAND_TIMEOUT_MS");
}

} // namespace
