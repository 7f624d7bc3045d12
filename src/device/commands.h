#pragma once
// The drive's command set: every command by its id, the wrappers that send them, and the
// CRC-framed 512-byte blocks that carry passwords, hints and zone layouts to the drive and its
// status back. Every wrapper returns 0, -1 or -18 and copies returned data only on 0.
#include <cstdint>
#include <string>

#include "device/drivecontext.h"
#include "device/transport.h"

namespace frontend {
class FrontEnd;
}

namespace device {

// Command ids.
enum CommandId : std::uint8_t {
    kLogin = 1,
    kChangePassword = 2,
    kWriteProtectOn = 4,
    kWriteProtectOff = 5,
    kSetZoneLayout = 7,
    kReadStatus = 8,
    kLogoff = 9,
    kTestUnitReady = 11,
    kPrepareSecureErase = 12,
    kSecureErase = 13,
    kCommitLayout = 16,
    kInquiry = 18,
    kRead10 = 40,
    kWrite10 = 42,
    kSmartReadData = 176,
    kReadBridgeInfo = 193,
    kFlushCache = 231,
    kIdentifyDevice = 236,
    kQueryBridge = 241,
    kMediaOnline = 243,
    kMediaOffline = 244,
};

inline constexpr int kBlockSize = 512;

// The record of up to two zones, packed, 88 bytes (see zonelayoutbuilder.h for the builder).
#pragma pack(push, 1)
struct ZoneEntry {
    std::uint32_t firstSector;
    std::uint32_t lastSector;
    std::uint8_t password[8];
};
struct ZoneLayout {
    std::uint8_t reserved[6];
    ZoneEntry zones[4];
    std::uint32_t sizes[4];
    std::uint8_t zoneCount;  // CDB byte 8 of SetZoneLayout
    std::uint8_t secureFlag; // CDB byte 9 of SetZoneLayout
};
#pragma pack(pop)
static_assert(sizeof(ZoneLayout) == 88);

// What ReadStatus hands back.
struct StatusBlock {
    std::uint8_t raw[kBlockSize] = {};
    std::uint8_t failureKind = 0;   // 7 when the CRC does not check
    std::uint8_t securePresent = 0; // offset 4
    std::uint8_t zoneCount = 0;     // offset 5; 0: no zone information
    std::uint16_t locked = 0;       // offset 6
    std::uint16_t writeProtect = 0; // offset 8
    char hint[41] = {};             // offset 12, 40 bytes, zero-terminated copy
    bool crcValid = false;
};

// Generic send: any id with its fixed template; for id 7 CDB bytes 8-9 come from `layout`.
// `block` (512 bytes) is the data of a data-out command; may be null otherwise.
int SendCommand(DriveContext& drive, std::uint8_t id, const ZoneLayout* layout,
                const std::uint8_t* block);

int ReadStatus(DriveContext& drive, StatusBlock& status);
int IdentifyDevice(DriveContext& drive, std::uint32_t& diskLastSector,
                   std::uint32_t& zoneLastSector);
int SmartReadData(DriveContext& drive, std::uint8_t (&data)[kBlockSize]);
int ReadBridgeInfo(DriveContext& drive, std::uint8_t (&data)[kBlockSize]);
int Inquiry(DriveContext& drive, std::uint8_t (&data)[36]);
int TestUnitReady(DriveContext& drive);
int FlushCache(DriveContext& drive);
int MediaOnline(DriveContext& drive);
int MediaOffline(DriveContext& drive);
int PrepareSecureErase(DriveContext& drive);
int SecureErase(DriveContext& drive);
int CommitLayout(DriveContext& drive);
int Login(DriveContext& drive, const std::uint8_t (&block)[kBlockSize]);
int Logoff(DriveContext& drive);
int ChangePassword(DriveContext& drive, const std::uint8_t (&block)[kBlockSize]);
int WriteProtectOn(DriveContext& drive);
int WriteProtectOff(DriveContext& drive);
int SetZoneLayout(DriveContext& drive, const ZoneLayout& layout,
                  const std::uint8_t (&block)[kBlockSize]);

// Sectors of the zone the drive shows; count at most 128 per call. Tried at most twice.
int Read10(DriveContext& drive, std::uint32_t firstSector, std::uint32_t count,
           std::uint8_t* buffer);
int Write10(DriveContext& drive, std::uint32_t firstSector, std::uint32_t count,
            const std::uint8_t* buffer);

// Shows the message of a drive failure kind.
void ShowDriveFailure(frontend::FrontEnd& ui, int kind);

} // namespace device
