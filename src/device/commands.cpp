/*
 * Wraps the drive's commands in typed functions on top of CommandRequest. Each call builds one
 * request from the command table, fills the CDB or the outgoing data, sends it on the drive's
 * transport and copies any returned data to the caller. Small helpers share the patterns: no data,
 * data in, a 512-byte control block out, and sector reads and writes. Sector transfers are capped
 * at 128 blocks and sent a second time when the first attempt fails. Every function returns the
 * transport's result code unchanged.
 */
#include "device/commands.h"

#include <algorithm>
#include <cstring>

#include "device/commandrequest.h"
#include "device/commandtable.h"
#include "device/controlblock.h"

namespace device {
namespace {

// 128 blocks of 512 bytes is 65536 bytes, the most one READ(10)/WRITE(10) carries here.
inline constexpr std::uint32_t kMaxSectorsPerCommand = 128; // 64 KB

// Little-endian: the bytes 00 02 00 00 read as 512.
std::uint32_t getLe32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// A command without data, or whose returned data nobody reads.
int sendPlain(DriveContext& drive, std::uint8_t id) {
    CommandRequest request(drive.transportKind, id);
    return request.send(drive);
}

// A data-in command; copies `size` bytes to `out` only on success.
int sendIn(DriveContext& drive, std::uint8_t id, std::uint8_t* out, std::size_t size) {
    CommandRequest request(drive.transportKind, id);
    int result = request.send(drive);
    // Copies at most the table's data length, so an output larger than the command's data phase is
    // only partly filled. On failure `out` is left untouched.
    if (result == kOk && request.data())
        std::memcpy(out, request.data(), std::min<std::size_t>(size, request.dataLength()));
    return result;
}

// A data-out command carrying a 512-byte control block.
int sendBlock(DriveContext& drive, std::uint8_t id, const std::uint8_t (&block)[kBlockSize]) {
    // Goes through SendCommand, which copies the command's table data length from `block` into the
    // request.
    return SendCommand(drive, id, nullptr, block);
}

// Each attempt builds a fresh request, so a retry starts with its own zeroed buffer and copies the
// outgoing data again. The 16-bit cast is exact because sectors limits count to 128 first.
int sectorsOnce(DriveContext& drive, std::uint8_t id, std::uint32_t firstSector,
                std::uint32_t count, std::uint8_t* in, const std::uint8_t* out) {
    CommandRequest request(drive.transportKind, id);
    request.setSectors(firstSector, static_cast<std::uint16_t>(count));
    const std::size_t bytes = static_cast<std::size_t>(count) * kBlockSize;
    if (out)
        std::memcpy(request.data(), out, bytes);
    int result = request.send(drive);
    if (result == kOk && in)
        std::memcpy(in, request.data(), bytes);
    return result;
}

// READ(10)/WRITE(10), sent again once when the first attempt fails. The count travels as a
// 16-bit block count; a count of 0 or above 128 is refused rather than cut.
int sectors(DriveContext& drive, std::uint8_t id, std::uint32_t firstSector, std::uint32_t count,
            std::uint8_t* in, const std::uint8_t* out) {
    // Without in or out there is nowhere for the data to go, so the call fails. Any result other
    // than kOk, including kNoResponse, is retried once, and the second result is final.
    if (count == 0 || count > kMaxSectorsPerCommand || (!in && !out))
        return kFailed;
    int result = sectorsOnce(drive, id, firstSector, count, in, out);
    if (result != kOk)
        result = sectorsOnce(drive, id, firstSector, count, in, out);
    return result;
}

} // namespace

// Sends any table command. SetZoneLayout needs its layout for CDB bytes 8 and 9, and a data-out
// command with data needs `block`, of which dataLength bytes are copied. For other commands both
// may be null.
int SendCommand(DriveContext& drive, std::uint8_t id, const ZoneLayout* layout,
                const std::uint8_t* block) {
    CommandRequest request(drive.transportKind, id);
    if (id == kSetZoneLayout) {
        // Without the layout the drive would be told zero zones: refuse instead.
        if (!layout)
            return kFailed;
        request.setZoneBytes(layout->zoneCount, layout->secureFlag);
    }
    if (request.direction() == kDirOut && request.dataLength() > 0) {
        if (!block)
            return kFailed;
        std::memcpy(request.data(), block, static_cast<std::size_t>(request.dataLength()));
    }
    return request.send(drive);
}

// status is written only when the command succeeds.
int ReadStatus(DriveContext& drive, StatusBlock& status) {
    std::uint8_t raw[kBlockSize];
    int result = sendIn(drive, kReadStatus, raw, sizeof raw);
    if (result == kOk)
        parseStatusBlock(raw, status);
    return result;
}

int IdentifyDevice(DriveContext& drive, std::uint32_t& diskLastSector,
                   std::uint32_t& zoneLastSector) {
    std::uint8_t data[kBlockSize];
    int result = sendIn(drive, kIdentifyDevice, data, sizeof data);
    if (result == kOk) {
        // The bridge reports the whole disk's sector count at 262-265 and the shown zone's at
        // 114-117. A count of 0 gives FFFFFFFFh, which callers take as no size reported.
        diskLastSector = getLe32(data + 262) - 1;
        zoneLastSector = getLe32(data + 114) - 1;
    }
    return result;
}

int SmartReadData(DriveContext& drive, std::uint8_t (&data)[kBlockSize]) {
    return sendIn(drive, kSmartReadData, data, sizeof data);
}

int ReadBridgeInfo(DriveContext& drive, std::uint8_t (&data)[kBlockSize]) {
    return sendIn(drive, kReadBridgeInfo, data, sizeof data);
}

int Inquiry(DriveContext& drive, std::uint8_t (&data)[36]) {
    return sendIn(drive, kInquiry, data, sizeof data);
}

int TestUnitReady(DriveContext& drive) {
    return sendPlain(drive, kTestUnitReady);
}
int FlushCache(DriveContext& drive) {
    return sendPlain(drive, kFlushCache);
}
int MediaOnline(DriveContext& drive) {
    return sendPlain(drive, kMediaOnline);
}
int MediaOffline(DriveContext& drive) {
    return sendPlain(drive, kMediaOffline);
}
int PrepareSecureErase(DriveContext& drive) {
    return sendPlain(drive, kPrepareSecureErase);
}
int SecureErase(DriveContext& drive) {
    return sendPlain(drive, kSecureErase);
}
int CommitLayout(DriveContext& drive) {
    return sendPlain(drive, kCommitLayout);
}
int Logoff(DriveContext& drive) {
    return sendPlain(drive, kLogoff);
}
int WriteProtectOn(DriveContext& drive) {
    return sendPlain(drive, kWriteProtectOn);
}
int WriteProtectOff(DriveContext& drive) {
    return sendPlain(drive, kWriteProtectOff);
}

int Login(DriveContext& drive, const std::uint8_t (&block)[kBlockSize]) {
    return sendBlock(drive, kLogin, block);
}

int ChangePassword(DriveContext& drive, const std::uint8_t (&block)[kBlockSize]) {
    return sendBlock(drive, kChangePassword, block);
}

int SetZoneLayout(DriveContext& drive, const ZoneLayout& layout,
                  const std::uint8_t (&block)[kBlockSize]) {
    return SendCommand(drive, kSetZoneLayout, &layout, block);
}

int Read10(DriveContext& drive, std::uint32_t firstSector, std::uint32_t count,
           std::uint8_t* buffer) {
    // A null buffer is refused before any request is made.
    if (!buffer)
        return kFailed;
    return sectors(drive, kRead10, firstSector, count, buffer, nullptr);
}

int Write10(DriveContext& drive, std::uint32_t firstSector, std::uint32_t count,
            const std::uint8_t* buffer) {
    if (!buffer)
        return kFailed;
    return sectors(drive, kWrite10, firstSector, count, nullptr, buffer);
}

} // namespace device
