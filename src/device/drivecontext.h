#pragma once
// The selected target drive: one per process, created zero-filled at start-up.
#include <cstdint>

#include "platform/handles.h"

namespace device {

inline constexpr std::uint8_t kTransportAspi = 2; // any other value: pass-through

struct DriveContext {
    platform::Handle deviceHandle = 0; // open handle of "\\.\X:"; 0 or -1 when not open
    std::int32_t hostAdapter = -1;     // ASPI address; -1 when not set
    std::int32_t target = -1;
    std::int32_t lun = -1;
    char driveLetter = 0;
    char identityText[15] = {};
    char freeDosFolder[260] = {};
    std::uint8_t transportKind = 0;
    std::int32_t selected = 0;
    std::int32_t handleOpen = 0;
};

} // namespace device
