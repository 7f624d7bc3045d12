#pragma once
// Zone sizing: the tabbed dialog's size slider and the main window's sizing form turned into
// megabytes, and those into the ZoneLayout and SetZoneLayout block. One megabyte is 2048
// sectors; the sizes come from IdentifyDevice (the disk's last sector and that of the zone the
// drive shows now).
#include <cstdint>
#include <string>

#include "device/controlblock.h"
#include "device/zonelayoutbuilder.h"
#include "frontend/frontend.h"

namespace operations {

inline constexpr std::uint32_t kMinimumZoneMb = 16; // the main window's smallest zone
inline constexpr std::uint32_t kSliderStepMb = 5;

// Whole megabytes up to a last sector (the sector count minus 1, as IdentifyDevice gives it).
constexpr std::uint32_t megabytes(std::uint32_t lastSector) {
    return lastSector >> 11;
}

// A reported size of 0 or 1 sectors (last sector FFFFFFFFh or 0), or one too small for a single
// slider step, is no disk the program can lay out.
bool capacityValid(std::uint32_t diskLastSector);

// "Capacity detect invalid, Please plug-out and plug-out for device re-enumeration".
void showInvalidCapacity(frontend::FrontEnd& ui);
// The refusal of a layout whose zone (sectors) cannot hold a file system.
std::string zoneTooSmallText(std::uint32_t zoneSectors);

// The size slider: positions count public-zone steps of about 5 MB; the maximum is one zone
// over the whole disk.
struct SizeSlider {
    std::uint32_t totalMb = 0;
    std::uint32_t minimum = 0;
    std::uint32_t maximum = 0;
    std::uint32_t position = 0;

    // Range for a disk of totalMb (SetupSizeSlider): maximum total/5, minimum
    // ceil(maximum x 10 / total). Returns false (range unchanged) for a disk below one step.
    bool setup(std::uint32_t diskTotalMb);
    // Position for the zone shown now (PlaceSizeSlider): the maximum when it is the whole disk.
    void place(std::uint32_t presentedMb);
    // Moves the thumb, kept within the range.
    void moveTo(std::uint32_t newPosition);

    bool atMaximum() const { return position >= maximum; }
    // Public megabytes of the position, exact (what the layout uses).
    std::uint32_t publicMb() const;
    // Public megabytes as the texts show them: rounded down to a multiple of 5 below the maximum.
    std::uint32_t shownPublicMb() const;
    // "Public Size: %d MB" and "Secure Size: %d MB" (ShowSizes).
    std::string publicText() const;
    std::string secureText() const;
    // The password, confirmation and hint fields are used only when a secure zone is made.
    bool passwordFieldsEnabled() const { return !atMaximum(); }
};

// The tabbed dialog's block for Resize (the slider position) or FactoryDefault (the maximum):
// reads and checks the panel's password, confirmation and hint for two zones. 0, or -1 after a
// refusing message.
int buildSliderLayoutBlock(frontend::FrontEnd& ui, const frontend::PanelValues& panel,
                           const SizeSlider& slider, bool factoryDefault,
                           std::uint32_t diskLastSector, device::ZoneLayout& layout,
                           device::ControlBlock& block);

// What the main window's sizing form checks on OK (CheckSizes): the secure size kept within the
// disk, a public zone of at least 16 MB, a secure zone of 0 or at least 16 MB (question 472),
// then the password checks while the secure size is not 0. False keeps the form open; the form
// holds the corrected sizes either way.
bool CheckSizes(frontend::FrontEnd& ui, frontend::SizingForm& form);

// The main window's block: public = total - secure MB, two zones when secure is not 0, the
// public zone rounded up to its cylinder's end. Factory default is secure 0. 0, or -1 after the
// invalid-capacity message when the disk cannot hold the layout.
int buildFormLayoutBlock(frontend::FrontEnd& ui, std::uint32_t totalMb, std::uint32_t secureMb,
                         std::uint32_t diskLastSector, const std::string& password,
                         const std::string& hint, device::ZoneLayout& layout,
                         device::ControlBlock& block);

} // namespace operations
