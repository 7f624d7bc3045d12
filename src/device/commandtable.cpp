#include "device/commandtable.h"

#include <algorithm>
#include <iterator>

#include "device/commands.h"

namespace device {
namespace {

// Vendor CDBs are 16 bytes, read by the bridge as:
//   0     F0h  vendor command
//   1     41h  vendor key; the bridge ignores a vendor CDB without it
//   2     61h  zone and security subcommands, or the ATA command code passed to the disk
//   3     E0h  ATA device register: LBA mode, device 0
//   4-7        ATA LBA and count registers (7: LBA high, C2h for SMART)
//   8-9        SetZoneLayout: zone count, secure-zone flag; Login and ChangePassword: 00 02;
//              SMART: 8 = LBA mid 4Fh
//   10-11      0
//   12         zone and security subcommand number, or the ATA feature register
//   13-15      data phase: 01 10 01 one 512-byte block in, 02 10 01 one block out, 00 00 00 none
// Standard SCSI commands (TEST UNIT READY, INQUIRY) and the bridge's F1h/F3h/F4h are 6 bytes.
constexpr std::uint32_t kShort = 5000;

// clang-format off
constexpr CommandSpec kCommands[] = {
    //  id, name,
    //  CDB bytes 0..15 (see above), CDB length, data bytes, direction, time-out (ms)
    {kLogin, "Login",
     {0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0, 0x00, 0x02, 0, 0, 0x01, 0x02, 0x10, 0x01},
     16, 512, kDirOut, kShort},
    {kChangePassword, "ChangePassword",
     {0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0, 0x00, 0x02, 0, 0, 0x02, 0x02, 0x10, 0x01},
     16, 512, kDirOut, kShort},
    {kWriteProtectOn, "WriteProtectOn",
     {0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0, 0x00, 0x00, 0, 0, 0x04, 0x00, 0x00, 0x00},
     16, 0, kDirNone, kShort},
    {kWriteProtectOff, "WriteProtectOff",
     {0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0, 0x00, 0x00, 0, 0, 0x05, 0x00, 0x00, 0x00},
     16, 0, kDirNone, kShort},
    // Bytes 8-9 (zone count, secure flag) are filled per request from the ZoneLayout.
    {kSetZoneLayout, "SetZoneLayout",
     {0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0, 0x00, 0x00, 0, 0, 0x07, 0x02, 0x10, 0x01},
     16, 512, kDirOut, 40000},
    {kReadStatus, "ReadStatus",
     {0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0, 0x00, 0x00, 0, 0, 0x08, 0x01, 0x10, 0x01},
     16, 512, kDirIn, kShort},
    {kLogoff, "Logoff",
     {0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0, 0x00, 0x00, 0, 0, 0x09, 0x00, 0x00, 0x00},
     16, 0, kDirNone, kShort},
    // SCSI TEST UNIT READY: opcode 00h, all other bytes 0.
    {kTestUnitReady, "TestUnitReady",
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
     6, 0, kDirNone, kShort},
    {kPrepareSecureErase, "PrepareSecureErase",
     {0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0, 0x00, 0x00, 0, 0, 0x0C, 0x00, 0x00, 0x00},
     16, 0, kDirNone, kShort},
    // The erase itself runs 10 to 15 minutes inside the drive before it answers.
    {kSecureErase, "SecureErase",
     {0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0, 0x00, 0x00, 0, 0, 0x0D, 0x00, 0x00, 0x00},
     16, 0, kDirNone, 900000},
    // The bridge's subcommand for committing a layout is 0Bh although the program's id is 16.
    {kCommitLayout, "CommitLayout",
     {0xF0, 0x41, 0x61, 0xE0, 0, 0, 0, 0, 0x00, 0x00, 0, 0, 0x0B, 0x00, 0x00, 0x00},
     16, 0, kDirNone, 30000},
    // SCSI INQUIRY: opcode 12h, no EVPD, page 0, allocation length 24h (36 bytes), control 0.
    {kInquiry, "Inquiry",
     {0x12, 0x00, 0x00, 0x00, 0x24, 0x00},
     6, 36, kDirIn, kShort},
    // READ(10)/WRITE(10): opcode only; address and block count are built per request.
    {kRead10, "Read10",
     {0x28},
     10, 0, kDirIn, kShort},
    {kWrite10, "Write10",
     {0x2A},
     10, 0, kDirOut, kShort},
    // ATA SMART READ DATA: command B0h; LBA high C2h (byte 7) and LBA mid 4Fh (byte 8) are the
    // SMART signature; feature D0h (byte 12) selects READ DATA.
    {kSmartReadData, "SmartReadData",
     {0xF0, 0x41, 0xB0, 0xE0, 0, 0, 0, 0xC2, 0x4F, 0x00, 0, 0, 0xD0, 0x01, 0x10, 0x01},
     16, 512, kDirIn, kShort},
    // Bridge identity block: group C1h, subcommand 08h.
    {kReadBridgeInfo, "ReadBridgeInfo",
     {0xF0, 0x41, 0xC1, 0xE0, 0, 0, 0, 0, 0x00, 0x00, 0, 0, 0x08, 0x01, 0x10, 0x01},
     16, 512, kDirIn, kShort},
    // ATA FLUSH CACHE: command E7h, no data.
    {kFlushCache, "FlushCache",
     {0xF0, 0x41, 0xE7, 0xE0, 0, 0, 0, 0, 0x00, 0x00, 0, 0, 0x00, 0x00, 0x00, 0x00},
     16, 0, kDirNone, kShort},
    // ATA IDENTIFY DEVICE: command ECh, one block in.
    {kIdentifyDevice, "IdentifyDevice",
     {0xF0, 0x41, 0xEC, 0xE0, 0, 0, 0, 0, 0x00, 0x00, 0, 0, 0x00, 0x01, 0x10, 0x01},
     16, 512, kDirIn, kShort},
    // Bridge query: vendor opcode F1h with key 41h, 11 bytes in. Defined, sent by no operation.
    {kQueryBridge, "QueryBridge",
     {0xF1, 0x41, 0x00, 0x00, 0x00, 0x00},
     6, 11, kDirIn, kShort},
    // Media on line / off line: vendor opcodes F3h / F4h with key 41h, no data.
    {kMediaOnline, "MediaOnline",
     {0xF3, 0x41, 0x00, 0x00, 0x00, 0x00},
     6, 0, kDirNone, kShort},
    {kMediaOffline, "MediaOffline",
     {0xF4, 0x41, 0x00, 0x00, 0x00, 0x00},
     6, 0, kDirNone, kShort},
};
// clang-format on

} // namespace

const CommandSpec* findCommand(std::uint8_t id) {
    auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                           [id](const CommandSpec& spec) { return spec.id == id; });
    return it == std::end(kCommands) ? nullptr : it;
}

void buildSectorCdb(std::uint8_t id, std::uint32_t firstSector, std::uint16_t count,
                    std::uint8_t (&cdb)[10]) {
    cdb[0] = id; // 28h READ(10) or 2Ah WRITE(10): the id is the opcode
    cdb[1] = 0;  // no DPO/FUA, LUN in the transport
    // 2-5: logical block address, big-endian.
    cdb[2] = static_cast<std::uint8_t>(firstSector >> 24);
    cdb[3] = static_cast<std::uint8_t>(firstSector >> 16);
    cdb[4] = static_cast<std::uint8_t>(firstSector >> 8);
    cdb[5] = static_cast<std::uint8_t>(firstSector);
    cdb[6] = 0; // group number
    // 7-8: number of 512-byte blocks, big-endian.
    cdb[7] = static_cast<std::uint8_t>(count >> 8);
    cdb[8] = static_cast<std::uint8_t>(count);
    cdb[9] = 0; // control
}

void buildZoneLayoutCdb(std::uint8_t zoneCount, std::uint8_t secureFlag, std::uint8_t (&cdb)[16]) {
    const CommandSpec* spec = findCommand(kSetZoneLayout);
    std::copy(std::begin(spec->cdb), std::end(spec->cdb), std::begin(cdb));
    cdb[8] = zoneCount;  // 1 or 2 zones
    cdb[9] = secureFlag; // 1 when zone 2 is the secure zone
}

} // namespace device
