#include "operations/operationstate.h"

#include <algorithm>
#include <cstring>

#include "device/controlblock.h"

namespace operations {

void OperationState::applyStatus(const device::StatusBlock& status) {
    // A block whose frame does not check says nothing about the zones: taking its zeroed
    // fields for a blank drive would make a factory default skip the erase of a secure zone.
    if (!status.crcValid && status.failureKind == device::kFailureBadStatusBlock) {
        return;
    }
    const bool allZero = std::all_of(std::begin(status.raw), std::end(status.raw),
                                     [](std::uint8_t b) { return b == 0; });
    writeProtected = status.writeProtect != 0;
    storedHint.assign(status.hint, strnlen(status.hint, 40));
    if (allZero || status.zoneCount == 0) {
        zone = ZoneState::Blank;
        noLayout = true;
        return;
    }
    noLayout = false;
    if (status.zoneCount == 1 && status.securePresent == 0) {
        zone = ZoneState::PublicOnly;
        twoZones = false;
    } else if (status.securePresent != 0 && status.locked == 0) {
        zone = ZoneState::SecureLoggedIn;
        loggedIn = true;
        twoZones = true;
    } else if (status.securePresent != 0) {
        zone = ZoneState::PublicLoggedOff;
        loggedIn = false;
        twoZones = true;
    }
}

std::string OperationState::zoneText() const {
    switch (zone) {
    case ZoneState::PublicOnly:
        return "Public Zone Only";
    case ZoneState::PublicLoggedOff:
        return "Public Zone";
    case ZoneState::SecureLoggedIn:
        return "Secure Zone";
    default:
        return {};
    }
}

std::string OperationState::writeProtectText() const {
    return writeProtected ? "Write-Protect ON" : "Write-Protect OFF";
}

bool OperationState::layoutUnfinished() const {
    if (diskLastSector == 0) {
        return false; // sizes not read
    }
    switch (zone) {
    case ZoneState::PublicLoggedOff:
    case ZoneState::SecureLoggedIn:
        // A finished two-zone layout never shows the whole disk: one zone or the other.
        return zoneLastSector >= diskLastSector;
    case ZoneState::PublicOnly:
        // One zone is always laid over the whole disk; a shorter one is what an erase of the
        // secure zone leaves until the new layout is written.
        return zoneLastSector < diskLastSector;
    default:
        return false;
    }
}

} // namespace operations
