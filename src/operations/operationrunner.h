#pragma once
// Runs one user operation on the target drive: the drive commands in their fixed order, the
// layout follow-up of a resize, the media re-attach, the copy of the program's files, the read
// back of the zone state and the report of the outcome, in the style of the window it serves.
#include <cstdint>
#include <string>

#include "device/commands.h"
#include "device/controlblock.h"
#include "device/drivecontext.h"
#include "frontend/frontend.h"
#include "install/installcontext.h"
#include "operations/operation.h"
#include "operations/operationstate.h"
#include "operations/zonesizing.h"

namespace operations {

// What the user gave for the run. The main window collects it with its forms before the run;
// the tabbed dialog takes it from its panel when "Proceed" is pressed. Wiped after every run.
struct OperationInput {
    std::string password; // login, or the new secure zone's password
    std::string oldPassword;
    std::string newPassword;
    std::string confirmation;
    std::string hint;
    std::uint32_t secureMb = 0; // main window sizing
    frontend::PanelValues panel;

    void wipe();
};

class OperationRunner {
public:
    OperationRunner(device::DriveContext& drive, OperationState& state, frontend::FrontEnd& ui);

    OperationInput& input() { return input_; }
    // The tabbed dialog's size slider (set up when its resize panel opens).
    SizeSlider& slider() { return slider_; }
    // The program file copied onto the drive after a layout change or format ("C:\...\X.exe").
    void setProgramPath(std::string path) { programPath_ = std::move(path); }
    // What the copies after a run need of the program (its messages, clock).
    void setInstallContext(install::InstallContext context) {
        installContext_ = std::move(context);
    }
    const install::InstallContext& installContext() const { return installContext_; }
    // Seconds the main window waits after the media re-attach for the system to see the media.
    void setSettleSeconds(unsigned seconds) { settleSeconds_ = seconds; }

    // Runs state.current with the drive held (platform/drivehold.h). 0 success (also when given
    // up before any command: no drive, no FreeDOS folder), -1 failure, -18 no response, kNotRun
    // when another process holds the drive (after the "in use" message; nothing was sent).
    int RunOperation();
    // The command part of a run; `quiet` leaves out the read-back of the failure kind.
    int ExecuteDriveOperation(Operation op, bool quiet);
    // Fills layout and block for Login, ChangePassword, Resize and FactoryDefault (which becomes
    // a Resize). 0, -1 after a refusing message, or -18 when the drive did not answer the size
    // query the layout needs.
    int BuildControlBlock(Operation& op, device::ZoneLayout& layout, device::ControlBlock& block);
    // Reads the status block back into the state and tells the front-end. 0 or ReadStatus's
    // error.
    int RefreshZoneState(Operation op);
    // IdentifyDevice into the state's disk and zone sizes. 0 or the command's error.
    int IdentifySizes();

    void ReportSuccess(Operation op);
    void ReportFailure(Operation op);
    void ReportNoResponse();
    // Another run, in this or another process, holds the drive.
    void ReportDriveInUse();
    // The tabbed dialog's drive check before a run; false after its message.
    bool CheckDrive();

private:
    enum class ReattachRule {
        NoResponseOnly, // the tabbed dialog: only a drive that stops answering ends the run
        OnlineMustWork, // the main window: MediaOnline failing fails the run as well
        // The layout follow-up: MediaOffline and MediaOnline must work. The TestUnitReady
        // polls only let the host see the medium go and come back; their not-ready or
        // unit-attention answers are what a drive gives there, not a failure.
        SwitchesMustWork,
    };

    int runDialogOrder();
    void reportOutcome(Operation op, int result);
    // The run's work was done but FlushCache failed: the state read back, the work named.
    void reportFlushFailure(Operation op);
    void showError(const std::string& text, int pictureBitmap = 0);
    int runMainWindowOrder();
    int factoryDefaultErase();
    int secureEraseWithProgress();
    // MediaOffline, TestUnitReady, MediaOnline, TestUnitReady with steps 41-44. Returns -18 on
    // no response, a failure the rule does not let pass, else 0.
    int mediaReattach(ReattachRule rule);
    int layoutFollowUp(const device::ZoneLayout& layout);
    int finishSuccess(Operation op);
    void reopen();
    void wait(unsigned seconds);

    device::DriveContext& drive_;
    OperationState& state_;
    frontend::FrontEnd& ui_;
    OperationInput input_;
    SizeSlider slider_;
    std::string programPath_;
    install::InstallContext installContext_;
    unsigned settleSeconds_ = 5;
};

} // namespace operations
