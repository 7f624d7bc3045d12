/*
 * Wraps the disk-layer steps of a run so that each long one reports its progress to the front-end.
 * Each wrapper builds a progress callback with its own title and passes the call through,
 * returning the disk layer's result unchanged.
 */
#include "operations/diskwork.h"

#include "disk/bootable.h"
#include "disk/fatvolume.h"
#include "disk/zonetables.h"

namespace operations {

namespace {

// The callback keeps `ui` by reference, so the front-end must outlive the work that calls it. A
// total of zero gives the fraction -1 (unknown); 512 of 2048 gives 0.25.
disk::ProgressCallback reporter(frontend::FrontEnd& ui, std::string what) {
    return [&ui, what = std::move(what)](std::uint64_t done, std::uint64_t total) {
        frontend::Progress report;
        report.what = what;
        report.fraction = total == 0 ? -1.0 : static_cast<double>(done) / total;
        ui.progress(report);
    };
}

} // namespace

int clearOldZones(const device::ZoneLayout& layout, device::DriveContext& drive,
                  frontend::FrontEnd& ui) {
    return disk::ClearZoneStarts(layout, drive, reporter(ui, "Clearing the old zones"));
}

int writeZoneTables(const device::ZoneLayout& layout, device::DriveContext& drive) {
    return disk::WriteZoneTables(layout, drive);
}

int formatZones(const device::ZoneLayout& layout, device::DriveContext& drive,
                frontend::FrontEnd& ui) {
    disk::FormatOptions options;
    options.progress = reporter(ui, "Formatting the public zone");
    int result = disk::FormatVolume(drive, layout.zones[0].firstSector, layout.sizes[0],
                                    disk::kPublicLabel, options);
    // A failed public zone is never followed by the secure one, and a one-zone layout ends here
    // with the public zone's result.
    if (result != 0 || layout.zoneCount < 2) {
        return result;
    }
    options.progress = reporter(ui, "Formatting the secure zone");
    return disk::FormatVolume(drive, layout.zones[1].firstSector, layout.sizes[1],
                              disk::kSecureLabel, options);
}

int formatShownZone(device::DriveContext& drive, frontend::FrontEnd& ui) {
    disk::FormatOptions options;
    options.progress = reporter(ui, "Formatting the zone");
    return disk::FormatCurrentZone(drive, disk::kPublicLabel, options);
}

int makeBootable(device::DriveContext& drive) {
    return disk::MakeBootable(drive);
}

} // namespace operations
