#pragma once
// Turns a requested public size into the ZoneLayout record and the SetZoneLayout ControlBlock.
//
// Zone 1 (public) starts at sector 63. With a secure zone it ends on a 1008-sector cylinder
// (16 heads x 63 sectors) and zone 2 starts 64 sectors later, leaving 63 sectors for zone 2's
// own partition sector; zone 2 runs to the disk's last sector. The two windows round zone 1
// differently: the main window up to the next cylinder end, the operations dialog down.
#include <cstdint>
#include <string_view>

#include "device/commands.h"
#include "device/controlblock.h"

namespace device {

// The drive firmware checks zone descriptor 1 against these two words.
inline constexpr std::uint32_t kTagWord1 = 0x7A4E5452;
inline constexpr std::uint32_t kTagWord2 = 0x56454C4D;

inline constexpr std::uint32_t kZoneStart = 63;
inline constexpr std::uint32_t kCylinderSectors = 1008;
inline constexpr std::uint32_t kSectorsPerMb = 2048;

enum class LayoutVariant {
    MainWindow,       // zone 1 rounded up to the end of its cylinder
    OperationsDialog, // zone 1 rounded down to the end of the previous cylinder
};

struct ZoneRequest {
    std::uint32_t publicMb = 0; // P; ignored without a secure zone
    bool secureZone = false;
    std::uint32_t diskLastSector = 0; // D, from IdentifyDevice
    std::string_view password;        // cut to 8 bytes; the views must outlive the call
    std::string_view hint;            // cut to 40 bytes
    LayoutVariant variant = LayoutVariant::MainWindow;
};

enum class ZoneLayoutResult {
    Ok,
    DiskTooSmall,       // the disk ends before zone 1 could hold a sector
    PublicZoneEmpty,    // rounding down leaves zone 1 without a sector
    PublicZoneTooLarge, // zone 1 (with zone 2's 63-sector head) reaches past the disk
};

// Fills `layout` and `block` (both cleared first). On anything but Ok both are left zero.
ZoneLayoutResult buildZoneLayout(const ZoneRequest& request, ZoneLayout& layout,
                                 ControlBlock& block);

// Zone 1's last sector for a public size of `publicMb` with a secure zone following, or -1 when
// the rounding leaves no sector. Computed in 64 bits: P x 2048 never wraps.
std::int64_t publicLastSector(std::uint32_t publicMb, LayoutVariant variant);

} // namespace device
