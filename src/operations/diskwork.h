#pragma once
// The disk steps a run takes, with their progress shown on the front-end: clearing the old zone
// starts, writing the zone tables and file systems of a new layout, formatting the zone shown
// now, and the boot code. Each returns 0 or the first failing command's result (-1, -18).
#include "device/commands.h"
#include "device/drivecontext.h"
#include "frontend/frontend.h"

namespace operations {

int clearOldZones(const device::ZoneLayout& layout, device::DriveContext& drive,
                  frontend::FrontEnd& ui);
int writeZoneTables(const device::ZoneLayout& layout, device::DriveContext& drive);
// The public zone labelled "CV Public  " and, with two zones, the secure one "CV Secure  ".
int formatZones(const device::ZoneLayout& layout, device::DriveContext& drive,
                frontend::FrontEnd& ui);
int formatShownZone(device::DriveContext& drive, frontend::FrontEnd& ui);
int makeBootable(device::DriveContext& drive);

} // namespace operations
