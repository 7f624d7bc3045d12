#pragma once
// The files a run puts on the drive: the FreeDOS system files and folder after a boot disk, and
// after a resize, format or factory default the program itself, its autorun file, the marker,
// the user guide and the FreeDOS folder, so that the drive carries its own tools. Everything
// goes through the platform's file API, so emulated drives are written like real ones.
#include <string>
#include <vector>

#include "device/drivecontext.h"
#include "frontend/frontend.h"
#include "install/installcontext.h"
#include "operations/operation.h"

namespace operations {

// Valid when folder\KERNEL.SYS and folder\COMMAND.COM both open for reading.
bool freeDosFolderValid(const std::string& folder);

// The tabbed dialog's search: X:\FreeDos of the first CD-ROM drive holding both files.
bool FindFreeDosOnCd(device::DriveContext& drive);
// The tabbed dialog's folder browser; `quiet` leaves out its messages (the main window's use).
bool BrowseFreeDos(frontend::FrontEnd& ui, device::DriveContext& drive, bool quiet = false);
// The main window's search before a boot disk: the licence (unless already accepted for this
// boot disk), the installed copy, the product CD (asking for it once), the drive itself, the
// folder browser.
bool LocateFreeDos(frontend::FrontEnd& ui, device::DriveContext& drive,
                   const install::InstallContext& context, bool licenceAccepted = false);

// The copy after a successful run. 0, or -1 when the main copy failed; the run's result does
// not depend on it. `notCopied`, when given, receives the drive paths of the files that could
// not be written: the program file, Autorun.inf, the system and FreeDOS files, the user guide.
int CopyAfterOperation(Operation op, device::DriveContext& drive, const std::string& programPath,
                       const install::InstallContext& context,
                       std::vector<std::string>* notCopied = nullptr);
// X:\Autorun.inf naming the program file as the drive's icon.
bool WriteAutorun(char letter, const std::string& fileName);
// The folder's files (not its sub-folders) into X:\freeDos; the ones that could not be written
// go into `notCopied` when given.
void CopyFolderTo(const std::string& source, char letter,
                  std::vector<std::string>* notCopied = nullptr);

} // namespace operations
