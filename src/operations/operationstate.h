#pragma once
// What the program knows of the target drive between runs: the current operation, the zone
// state read back from the drive, the no-layout flag and the step number. One object, shared
// by the front-ends of a process (the window, the notification menu, the change watcher), so
// that every one of them sees the same state.
#include <string>

#include "device/commands.h"
#include "device/discovery.h"
#include "operations/operation.h"

namespace operations {

enum class ZoneState {
    Unknown,         // nothing read yet
    Blank,           // the drive holds no zone information
    PublicOnly,      // one zone
    PublicLoggedOff, // a secure zone exists, the public zone is shown
    SecureLoggedIn,  // the secure zone is shown
};

class OperationState {
public:
    explicit OperationState(Variant variant = Variant::MainWindow) : variant_(variant) {}

    Variant variant() const { return variant_; }

    // Takes a status block the drive returned. The zone state and its flags follow the block;
    // a block that fits none of the known states leaves them as they were.
    void applyStatus(const device::StatusBlock& status);

    // "Public Zone Only", "Public Zone", "Secure Zone"; empty for a blank or unknown drive.
    std::string zoneText() const;
    // "Write-Protect ON" / "Write-Protect OFF".
    std::string writeProtectText() const;

    Operation current = Operation::None;
    ZoneState zone = ZoneState::Unknown;
    bool loggedIn = false;
    bool twoZones = false;
    bool writeProtected = false;
    // The last status block was blank (all zero, or zone count 0). Makes the layout follow-up
    // skip clearing the old zones and factory default skip the erase.
    bool noLayout = false;
    std::string storedHint; // at most 40 characters
    int step = step::kIdle;

    // The drives found and whether the target was ejected since it was chosen.
    device::DeviceList devices;
    bool ejected = false;

    // Sizes from the last IdentifyDevice: the whole disk and the zone shown now.
    std::uint32_t diskLastSector = 0;
    std::uint32_t zoneLastSector = 0;

    // The drive was given a layout it was not told to keep, or its old zones were erased
    // without a new layout (a resize or factory default that did not end): a two-zone drive
    // that shows the whole disk, or a one-zone drive whose zone stops short of the disk's end.
    // Needs the sizes of a fresh IdentifyDevice.
    bool layoutUnfinished() const;

private:
    Variant variant_;
};

// What the user is told on a drive whose layout is unfinished.
inline constexpr const char* kUnfinishedLayoutText =
    "The drive's layout is not finished: a resize or a factory default did not end. Resize the "
    "drive or restore its factory default to finish it.";

} // namespace operations
