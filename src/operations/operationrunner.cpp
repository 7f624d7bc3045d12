/*
 * Carries out a run once OperationRequests or the tabbed dialog has set the current operation in
 * the shared OperationState. RunOperation holds the drive, then follows one of two step orders by
 * window variant: the drive command or disk work, the media reattach that makes the drive show its
 * new zone, the file copy, the cache flush and the status read. Every step writes its number into
 * the state, so that ReportNoResponse can name the last one reached. The passwords gathered in
 * OperationInput are wiped when the run ends, and the control block and layout as soon as the
 * command has been sent.
 */
#include "operations/operationrunner.h"

#include <chrono>
#include <future>
#include <thread>

#include "device/discovery.h"
#include "device/volumeclaim.h"
#include "operations/bootfiles.h"
#include "operations/diskwork.h"
#include "operations/outcometexts.h"
#include "operations/passwordentry.h"
#include "operations/secret.h"
#include "platform/drivehold.h"
#include "resources/strings.h"

namespace operations {

namespace {

constexpr const char* kPleaseWait = "Please WAIT.........................";
constexpr const char* kPleaseWaitErase =
    "Please WAIT for 10-15min while LED is BLINKING....................";
// The drive takes 10 to 15 minutes to erase its secure zone.
constexpr std::uint32_t kSecureEraseSeconds = 15 * 60;

// True for every operation except the password change and the two write-protect switches, so a
// login or log-off also gets the media reattach and the capacity refresh.
bool changesMedia(Operation op) {
    return op != Operation::ChangePassword && op != Operation::WriteProtectOn &&
           op != Operation::WriteProtectOff;
}

} // namespace

// Both copies are wiped, the form values and the tabbed dialog's panel values, whichever variant
// filled them.
void OperationInput::wipe() {
    operations::wipe(password);
    operations::wipe(oldPassword);
    operations::wipe(newPassword);
    operations::wipe(confirmation);
    operations::wipe(hint);
    operations::wipe(panel.password);
    operations::wipe(panel.oldPassword);
    operations::wipe(panel.newPassword);
    operations::wipe(panel.confirmation);
    operations::wipe(panel.hint);
    secureMb = 0;
}

OperationRunner::OperationRunner(device::DriveContext& drive, OperationState& state,
                                 frontend::FrontEnd& ui)
    : drive_(drive), state_(state), ui_(ui) {
    installContext_.ui = &ui;
    // The copy of the program files is told which window it serves, so its messages match that
    // window.
    installContext_.variant = state.variant() == Variant::OperationsDialog
                                  ? install::WindowVariant::OperationsWindow
                                  : install::WindowVariant::MainWindow;
}

void OperationRunner::reopen() {
    device::CloseDevice(drive_);
    device::OpenDevice(drive_);
}

void OperationRunner::wait(unsigned seconds) {
    if (seconds != 0) {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    }
}

// The checks go in order: no device listed, then target ejected, then none selected; only the
// first that applies is shown.
bool OperationRunner::CheckDrive() {
    frontend::SystemMessage box;
    box.icon = frontend::BoxIcon::Error;
    box.caption = "Zentrik - Device Error";
    if (state_.devices.count == 0) {
        box.text = "No Device Found";
    } else if (state_.ejected) {
        box.text = "Device Eject, Please select Target device before proceed";
    } else if (drive_.selected == 0) {
        box.text = "Please Select a target device before proceed";
        box.caption = "Zentrik - Target Device Error";
    } else {
        return true;
    }
    ui_.messageBox(box);
    return false;
}

// A drive held by another run is reported and refused before any command, and the input is wiped
// on that path too.
int OperationRunner::RunOperation() {
    // Held from before the first command to after the last, whatever the handle does meanwhile.
    platform::DriveHold hold(drive_.driveLetter);
    if (!hold.held()) {
        ReportDriveInUse();
        input_.wipe();
        return kNotRun;
    }
    const int result =
        state_.variant() == Variant::OperationsDialog ? runDialogOrder() : runMainWindowOrder();
    input_.wipe();
    return result;
}

int OperationRunner::IdentifySizes() {
    std::uint32_t disk = 0;
    std::uint32_t zone = 0;
    const int result = device::IdentifyDevice(drive_, disk, zone);
    // The stored sizes change only on success, so a failed identification keeps the earlier
    // values.
    if (result == 0) {
        state_.diskLastSector = disk;
        state_.zoneLastSector = zone;
    }
    return result;
}

int OperationRunner::secureEraseWithProgress() {
    // The erase is one command that keeps the drive busy for many minutes; it runs on its own
    // thread while this one tells the user how long it has taken so far.
    auto erase = std::async(std::launch::async, [this] { return device::SecureErase(drive_); });
    const auto start = std::chrono::steady_clock::now();
    frontend::Progress report;
    report.what = "Erasing the secure zone (10 to 15 minutes, while the LED blinks)";
    report.expectedSeconds = kSecureEraseSeconds;
    // The loop wakes once a second; after 450 s the fraction is 0.5, and past the expected 15
    // minutes it stays at 1.0 until the erase returns.
    while (erase.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
        report.elapsedSeconds =
            static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::steady_clock::now() - start)
                                           .count());
        report.fraction = std::min(1.0, double(report.elapsedSeconds) / kSecureEraseSeconds);
        ui_.progress(report);
    }
    return erase.get();
}

// The erase of a factory default. 0 goes on to the one-zone layout; anything else ends the run.
int OperationRunner::factoryDefaultErase() {
    // A drive without a layout, or with only one zone, has no secure zone, so the factory default
    // goes straight to its one-zone layout.
    if (state_.noLayout || !state_.twoZones) {
        return 0; // nothing to erase: straight to the layout
    }
    const bool mainWindow = state_.variant() == Variant::MainWindow;
    int result = device::PrepareSecureErase(drive_);
    state_.step = step::kPrepareSecureErase;
    if (result != 0) {
        return result;
    }
    // Only the main window opens the handle again between the preparation and the erase.
    if (mainWindow) {
        reopen();
    }
    result = secureEraseWithProgress();
    state_.step = step::kSecureErase;
    // Only the tabbed dialog reads the status after a failed erase, and it shows the drive's own
    // failure kind when the drive gives one; no response on that read is not reported here.
    if (result == -1 && !mainWindow) {
        device::StatusBlock status;
        if (device::ReadStatus(drive_, status) != device::kNoResponse && status.failureKind != 0) {
            device::ShowDriveFailure(ui_, status.failureKind);
        }
        return -1;
    }
    return result;
}

int OperationRunner::runDialogOrder() {
    if (!CheckDrive()) {
        // A failed check ends the run with 0 after its message box.
        return 0;
    }
    const Operation op = state_.current;
    // The panel's values are taken before any step, since the control block is built from them
    // further on.
    input_.panel = ui_.panelValues();
    ui_.showInformation(kPleaseWait);
    ui_.watcherRunning(false);
    int result = 0;
    switch (op) {
    case Operation::FactoryDefault:
        ui_.showInformation(kPleaseWaitErase);
        result = factoryDefaultErase();
        if (result == 0) {
            reopen();
            // `true` keeps ExecuteDriveOperation from reading and showing the failure status,
            // leaving the report to reportOutcome. The drive is marked as laid out whatever the
            // command returned.
            result = ExecuteDriveOperation(op, true);
            state_.noLayout = false;
        }
        break;
    case Operation::Format:
        result = formatShownZone(drive_, ui_);
        state_.step = step::kFormatCurrentZone;
        break;
    case Operation::BootDisk:
        reopen();
        // The FreeDOS folder is searched only now: first on a CD-ROM, then with the folder
        // browser; when both fail the run ends with 0 and the watcher running again.
        if (!FindFreeDosOnCd(drive_) && !BrowseFreeDos(ui_, drive_)) {
            ui_.watcherRunning(true);
            return 0;
        }
        result = makeBootable(drive_);
        state_.step = step::kMakeBootable;
        break;
    // The switch-off is sent on the handle as it stands, without the reopen the other drive
    // commands get.
    case Operation::WriteProtectOff:
        result = ExecuteDriveOperation(op, false);
        break;
    default:
        reopen();
        result = ExecuteDriveOperation(op, false);
        break;
    }
    // Both outcomes lead to the same reset of the step and the watcher.
    if (result == 0) {
        result = finishSuccess(op);
    } else {
        reportOutcome(op, result);
    }
    state_.step = step::kIdle;
    ui_.watcherRunning(true);
    return result;
}

int OperationRunner::runMainWindowOrder() {
    const Operation op = state_.current;
    ui_.operationBusy(true);
    int result = 0;
    switch (op) {
    case Operation::FactoryDefault:
        result = factoryDefaultErase();
        if (result == 0) {
            reopen();
            result = ExecuteDriveOperation(op, true);
            state_.noLayout = false;
        }
        break;
    case Operation::Format:
        result = formatShownZone(drive_, ui_);
        state_.step = step::kFormatCurrentZone;
        break;
    case Operation::BootDisk:
        reopen();
        // An empty folder string means the request found no folder, so nothing is sent and the run
        // ends with 0.
        if (drive_.freeDosFolder[0] == 0) {
            ui_.operationBusy(false);
            return 0; // the FreeDOS folder is found before the run
        }
        result = makeBootable(drive_);
        state_.step = step::kMakeBootable;
        break;
    case Operation::WriteProtectOff:
        result = ExecuteDriveOperation(op, false);
        break;
    default:
        reopen();
        result = ExecuteDriveOperation(op, false);
        break;
    }
    if (result == 0) {
        result = finishSuccess(op);
    } else {
        reportOutcome(op, result);
    }
    state_.step = step::kIdle;
    ui_.operationBusy(false);
    return result;
}

// A run that ended with a non-zero result: no response, or the failure report between a closed
// and a reopened handle.
void OperationRunner::reportOutcome(Operation op, int result) {
    if (result == device::kNoResponse) {
        ReportNoResponse();
        return;
    }
    // The handle is closed while the failure is shown and opened again once it has been reported.
    device::CloseDevice(drive_);
    ReportFailure(op);
    device::OpenDevice(drive_);
}

int OperationRunner::finishSuccess(Operation op) {
    const bool mainWindow = state_.variant() == Variant::MainWindow;
    // The tabbed dialog closes its operation panel before the follow-up steps; the main window
    // keeps its own busy display.
    if (!mainWindow) {
        ui_.showInformation(kPleaseWait);
        ui_.closeOperationPanel();
    }
    if (op == Operation::WriteProtectOn) {
        state_.writeProtected = true;
    } else if (op == Operation::WriteProtectOff) {
        state_.writeProtected = false;
    }
    if (changesMedia(op)) {
        // The main window also ends on a failed media-online; the tabbed dialog ends only on no
        // response, going on after any other failure.
        const int attached =
            mediaReattach(mainWindow ? ReattachRule::OnlineMustWork : ReattachRule::NoResponseOnly);
        if (attached != 0) {
            reportOutcome(op, attached);
            return attached;
        }
        if (mainWindow) {
            // Only the main window waits a set number of seconds for the drive to settle before
            // the handle is opened again.
            wait(settleSeconds_);
        }
        reopen();
    }
    // The logged-in flag still holds what it was before this run's status is read further down. No
    // files are copied into the secure zone, except in the tabbed dialog after a resize or factory
    // default.
    const bool inSecureZone = state_.loggedIn && state_.twoZones;
    if (!inSecureZone ||
        (!mainWindow && (op == Operation::Resize || op == Operation::FactoryDefault))) {
        if (op == Operation::Resize || op == Operation::FactoryDefault || op == Operation::Format ||
            op == Operation::BootDisk) {
            ui_.progress({"Copying the program's files to the drive", -1.0, 0, 0});
        }
        std::vector<std::string> notCopied;
        // Its return value is not checked: a failed copy never fails the run, and only the list of
        // files that could not be written reaches the user.
        CopyAfterOperation(op, drive_, programPath_, installContext_, &notCopied);
        if (!notCopied.empty()) {
            ui_.filesNotCopied(notCopied);
        }
    }
    int result = 0;
    // The two windows use opposite orders: the main window flushes the cache and then reads the
    // zone state, while the tabbed dialog reads the state first and then flushes.
    if (mainWindow) {
        result = device::FlushCache(drive_);
        state_.step = step::kFlushCache;
        if (result == 0) {
            result = RefreshZoneState(op);
            state_.step = step::kZoneStateRead;
        }
    } else {
        result = RefreshZoneState(op);
        state_.step = step::kZoneStateRead;
        if (result == 0) {
            result = device::FlushCache(drive_);
            state_.step = step::kFlushCache;
        }
    }
    if (result != 0) {
        // A flush failure leaves the step at kFlushCache. In the main window the state has not
        // been read yet, so it is read here for the report; in the tabbed dialog it was read
        // before the flush.
        if (result != device::kNoResponse && state_.step == step::kFlushCache) {
            // The drive did the work and only its cache was not written out: the run still
            // fails, but the report says what the drive holds now, read back from it.
            if (mainWindow) {
                RefreshZoneState(op);
            }
            reportFlushFailure(op);
            return result;
        }
        reportOutcome(op, result);
        return result;
    }
    ReportSuccess(op);
    // The current operation is cleared only on success; every failure path returns with it still
    // set.
    state_.current = Operation::None;
    return 0;
}

int OperationRunner::mediaReattach(ReattachRule rule) {
    struct Command {
        int (*send)(device::DriveContext&);
        int step;
    };
    // The four commands go in this order: offline, unit-ready test, online, unit-ready test. Each
    // one's step is recorded before its result is checked, so a no-response report names the
    // command that went unanswered.
    static constexpr Command kCommands[] = {
        {device::MediaOffline, step::kMediaOffline},
        {device::TestUnitReady, step::kFirstUnitReady},
        {device::MediaOnline, step::kMediaOnline},
        {device::TestUnitReady, step::kSecondUnitReady},
    };
    for (const Command& command : kCommands) {
        const int result = command.send(drive_);
        state_.step = command.step;
        if (result == device::kNoResponse) {
            return result;
        }
        const bool isSwitch =
            command.step == step::kMediaOffline || command.step == step::kMediaOnline;
        // Under NoResponseOnly only no response ends the loop. OnlineMustWork also ends on a
        // failed media-online, and SwitchesMustWork on a failed offline or online; a failed
        // unit-ready test never ends it.
        if (result != 0 &&
            ((rule == ReattachRule::SwitchesMustWork && isSwitch) ||
             (rule == ReattachRule::OnlineMustWork && command.step == step::kMediaOnline))) {
            return result;
        }
    }
    // The drive shows another zone now: the system reads its partition table again so that the
    // desktop sees it. A disk that could not be re-read is still usable; the run goes on.
    device::RescanPartitions(drive_);
    return 0;
}

int OperationRunner::ExecuteDriveOperation(Operation op, bool quiet) {
    device::ZoneLayout layout{};
    device::ControlBlock block{};
    Operation sent = op;
    // Login, password change, resize and factory default build a control block. Write-protect,
    // log-off and format carry none, and the other operations reach BuildControlBlock's default,
    // which builds nothing.
    const bool carriesBlock = op != Operation::WriteProtectOn && op != Operation::WriteProtectOff &&
                              op != Operation::Logoff && op != Operation::Format;
    if (carriesBlock) {
        // `sent` may come back changed: a factory default returns as Resize, so it is sent with
        // the resize id and gets the layout follow-up below.
        const int built = BuildControlBlock(sent, layout, block);
        if (built != 0) {
            state_.step = step::kBlockRefused;
            // The size query inside may go unanswered: that is no response, not a refusal.
            return built == device::kNoResponse ? built : -1;
        }
    }
    int result = device::SendCommand(drive_, static_cast<std::uint8_t>(sent), &layout,
                                     carriesBlock ? block : nullptr);
    state_.step = step::kCommandSent;
    wipeBytes(block, sizeof block); // the passwords have gone to the drive
    reopen();
    if (result != 0) {
        // A quiet call skips the status read and returns the command's own result.
        if (result == device::kNoResponse || quiet) {
            wipeBytes(&layout, sizeof layout);
            return result;
        }
        device::StatusBlock status;
        const int read = device::ReadStatus(drive_, status);
        state_.step = step::kStatusAfterFailure;
        if (read == device::kNoResponse) {
            wipeBytes(&layout, sizeof layout);
            return device::kNoResponse;
        }
        // The drive's failure kind is shown only when the status was read; any other failure is
        // returned as -1.
        if (read == 0 && status.failureKind != 0) {
            device::ShowDriveFailure(ui_, status.failureKind);
        }
        wipeBytes(&layout, sizeof layout);
        return -1;
    }
    if (sent == Operation::Resize) {
        result = layoutFollowUp(layout);
    }
    wipeBytes(&layout, sizeof layout);
    return result;
}

int OperationRunner::layoutFollowUp(const device::ZoneLayout& layout) {
    // Both media switches must work before anything is written on the new layout.
    int result = mediaReattach(ReattachRule::SwitchesMustWork);
    if (result != 0) {
        return result;
    }
    reopen();
    // Old zone starts are cleared only when the drive had a layout before; a drive without one
    // goes straight to the zone tables.
    if (!state_.noLayout) {
        result = clearOldZones(layout, drive_, ui_);
        state_.step = step::kZonesCleared;
        if (result != 0) {
            return result;
        }
    }
    result = writeZoneTables(layout, drive_);
    state_.step = step::kZoneTablesWritten;
    if (result != 0) {
        return result;
    }
    result = formatZones(layout, drive_, ui_);
    state_.step = step::kFileSystemsWritten;
    if (result != 0) {
        return result;
    }
    result = device::CommitLayout(drive_);
    state_.step = step::kCommitLayout;
    return result;
}

int OperationRunner::BuildControlBlock(Operation& op, device::ZoneLayout& layout,
                                       device::ControlBlock& block) {
    const bool dialog = state_.variant() == Variant::OperationsDialog;
    switch (op) {
    case Operation::Login:
        if (dialog) {
            return buildLoginBlockFromPanel(ui_, input_.panel, block);
        }
        // The main window checks the entry again here, at run time, before building the block.
        if (!CheckEntry(ui_, input_.password, resources::loadString(kLabelPassword),
                        kCheckLettersAndDigits)) {
            return -1;
        }
        device::buildLoginBlock(input_.password, block);
        return 0;
    case Operation::ChangePassword:
        if (dialog) {
            return buildChangePasswordBlockFromPanel(ui_, input_.panel, block);
        }
        if (!CheckEntry(ui_, input_.oldPassword, resources::loadString(kLabelPassword),
                        kCheckLettersAndDigits) ||
            !CheckEntry(ui_, input_.newPassword, resources::loadString(kLabelNewPassword),
                        kCheckLettersAndDigits)) {
            return -1;
        }
        device::buildChangePasswordBlock(input_.oldPassword, input_.newPassword, input_.hint,
                                         block);
        return 0;
    case Operation::Resize:
    case Operation::FactoryDefault: {
        const bool factoryDefault = op == Operation::FactoryDefault;
        // The caller's operation is changed through the reference, so it is sent with the resize
        // id.
        op = Operation::Resize; // a factory default is sent as a one-zone layout
        if (!capacityValid(state_.diskLastSector)) {
            // The drive is asked for its sizes only when the stored capacity is not valid; a
            // failure other than no response becomes -1.
            if (const int identified = IdentifySizes(); identified != 0) {
                return identified == device::kNoResponse ? identified : -1;
            }
        }
        if (!capacityValid(state_.diskLastSector)) {
            showInvalidCapacity(ui_);
            return -1;
        }
        if (dialog) {
            return buildSliderLayoutBlock(ui_, input_.panel, slider_, factoryDefault,
                                          state_.diskLastSector, layout, block);
        }
        // A factory default asks for no secure zone, so it needs no password check. A resize
        // checks the password only when a secure zone is asked for.
        const std::uint32_t secureMb = factoryDefault ? 0 : input_.secureMb;
        if (secureMb != 0 &&
            !CheckEntry(ui_, input_.password, resources::loadString(kLabelPassword),
                        kCheckLettersAndDigits)) {
            return -1;
        }
        // The main window's layout is built from the whole disk in megabytes and the secure size
        // taken from the sizing form.
        return buildFormLayoutBlock(ui_, megabytes(state_.diskLastSector), secureMb,
                                    state_.diskLastSector, input_.password, input_.hint, layout,
                                    block);
    }
    default:
        return 0;
    }
}

int OperationRunner::RefreshZoneState(Operation op) {
    device::StatusBlock status;
    const int result = device::ReadStatus(drive_, status);
    if (result != 0) {
        return result;
    }
    // The state is updated only from a status that was read, so a failed read leaves it as it was.
    state_.applyStatus(status);
    bool capacity = changesMedia(op);
    // The tabbed dialog refreshes the capacity after every operation that changes the media except
    // the boot disk.
    if (state_.variant() == Variant::OperationsDialog && op == Operation::BootDisk) {
        capacity = false;
    }
    ui_.driveStateChanged(capacity);
    return 0;
}

void OperationRunner::ReportSuccess(Operation op) {
    const OutcomeTexts texts = outcomeTexts(op);
    if (state_.variant() == Variant::OperationsDialog) {
        ui_.showInformation(texts.success);
        return;
    }
    // The main window says nothing after an operation whose texts have no success string id.
    if (texts.mainWindowSuccess != 0) {
        frontend::SkinnedMessage message;
        message.text = resources::loadString(texts.mainWindowSuccess);
        message.titleBitmap = 422;
        message.iconBitmap = 441;
        ui_.showMessage(message);
    }
}

void OperationRunner::ReportFailure(Operation op) {
    const OutcomeTexts texts = outcomeTexts(op);
    if (state_.variant() == Variant::OperationsDialog) {
        ui_.showInformation(texts.failure);
        // In the tabbed dialog the message box is added only when the outcome has a box text.
        if (!texts.failureBox.empty()) {
            frontend::SystemMessage box;
            box.text = texts.failureBox;
            box.caption = texts.failureCaption;
            box.icon = frontend::BoxIcon::Error;
            ui_.messageBox(box);
        }
        return;
    }
    // The main window has its own texts for format, factory default and boot disk; every other
    // failure says which command failed, so that no failed run passes without a word.
    showError(texts.mainWindowFailure != 0 ? resources::loadString(texts.mainWindowFailure)
                                           : texts.failure);
}

void OperationRunner::reportFlushFailure(Operation op) {
    // The report is the operation's success text followed by the flush note, since the drive did
    // the work.
    const std::string text = outcomeTexts(op).success + kFlushFailedNote;
    if (state_.variant() == Variant::OperationsDialog) {
        ui_.showInformation(text);
        frontend::SystemMessage box;
        box.text = text;
        box.caption = "Zentrik - Device Error";
        box.icon = frontend::BoxIcon::Warning;
        ui_.messageBox(box);
        return;
    }
    showError(text);
}

void OperationRunner::ReportDriveInUse() {
    if (state_.variant() == Variant::OperationsDialog) {
        frontend::SystemMessage box;
        box.text = kDriveInUse;
        box.caption = "Zentrik - Device Error";
        box.icon = frontend::BoxIcon::Error;
        ui_.messageBox(box);
        return;
    }
    // The main window's message also carries a picture.
    showError(kDriveInUse, 417);
}

void OperationRunner::ReportNoResponse() {
    // The step is read before anything else, since it is reset to idle at the end of the report.
    const int stepReached = state_.step;
    ui_.driveNoResponse(stepReached);
    if (state_.variant() == Variant::OperationsDialog) {
        ui_.showInformation("CRITICAL ERROR(" + std::to_string(stepReached) +
                            "): Device No Response");
        frontend::SystemMessage box;
        box.text = "Device NO RESPONSE(" + std::to_string(stepReached) +
                   "), Please plug-out and plug-in devic and perform the function again";
        box.caption = "Zentrik - CRITICAL ERROR: Device NO RESPONSE";
        box.icon = frontend::BoxIcon::Error;
        ui_.messageBox(box);
    } else {
        showError(resources::loadString(518));
    }
    // The reset keeps a later report from showing this run's step.
    state_.step = step::kIdle;
}

void OperationRunner::showError(const std::string& text, int pictureBitmap) {
    // The main window's error message: the error title and icon, and for some errors a picture
    // that says the same as the text.
    frontend::SkinnedMessage message;
    message.text = text;
    message.titleBitmap = 428;
    message.iconBitmap = 442;
    message.pictureBitmap = pictureBitmap;
    ui_.showMessage(message);
}

} // namespace operations
