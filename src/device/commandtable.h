#pragma once
// The drive's command set as data: for every command id the CDB template, the data phase and
// the time-out the caller waits for it.
#include <cstdint>

namespace device {

struct CommandSpec {
    std::uint8_t id;
    const char* name;
    std::uint8_t cdb[16];    // template; READ(10)/WRITE(10) and SetZoneLayout are built per request
    std::uint8_t cdbLength;  // 6, 10 or 16
    std::int32_t dataLength; // bytes; 0 for none; per request for READ(10)/WRITE(10)
    std::uint8_t direction;  // kDirNone, kDirIn, kDirOut
    std::uint32_t timeoutMs;
};

// The entry of `id`, or null for an id the drive has no command for.
const CommandSpec* findCommand(std::uint8_t id);

// READ(10) (id 28h) or WRITE(10) (id 2Ah) of `count` blocks from `firstSector` into `cdb`.
void buildSectorCdb(std::uint8_t id, std::uint32_t firstSector, std::uint16_t count,
                    std::uint8_t (&cdb)[10]);

// SetZoneLayout's CDB with the zone count and secure-zone flag of the layout.
void buildZoneLayoutCdb(std::uint8_t zoneCount, std::uint8_t secureFlag, std::uint8_t (&cdb)[16]);

} // namespace device
