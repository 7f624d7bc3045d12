#pragma once
// The main window's requests: each button routed through its entry rules (refusals under
// write-protect, the questions, the forms, the log-off before a boot disk and the login before
// a resize), then the run with the volume locked around it. Also the eject and the drive
// information report, which act on the target drive without being operations of their own.
#include "device/drivecontext.h"
#include "frontend/frontend.h"
#include "operations/operationrunner.h"
#include "operations/operationstate.h"

namespace operations {

class OperationRequests {
public:
    OperationRequests(OperationRunner& runner, device::DriveContext& drive, OperationState& state,
                      frontend::FrontEnd& ui);

    // No drive, none selected, or the target ejected: the message, false.
    bool CheckTarget();

    // Each returns the run's result (0, -1, -18) or kNotRun.
    int loginButton(); // Logoff when logged in to a two-zone drive, else Login
    int login();
    int logoff();
    int writeProtectButton(); // off when on, else on
    int writeProtect(bool on);
    int changePassword();
    // `secureMb` starts the sizing form; the form may correct it.
    int resize(std::uint32_t secureMb);
    int format();
    int factoryDefault();
    int bootDisk();

    int eject();
    // The SMART figures in the information text dialog; nothing on failure. 0 or the error.
    int driveInformation();

private:
    bool refusedWhileWriteProtected(int stringId);
    // Reads the sizes; on an unfinished layout says so and returns true.
    bool refusedWhileUnfinished();
    int loginRun(); // the login form and run, with no check of the layout
    bool ask(int stringId);
    int run(Operation op, bool lockVolume = true);

    OperationRunner& runner_;
    device::DriveContext& drive_;
    OperationState& state_;
    frontend::FrontEnd& ui_;
};

// The report of the SMART attribute table: five figures from fixed entries.
std::string driveInformationText(const std::uint8_t (&smart)[512]);

} // namespace operations
