/*
 * Turns the main window's buttons into runs of the OperationRunner. Each request first applies its
 * refusals (no target, write-protect, unfinished layout), asks its question or shows its form, and
 * copies the form values into the runner's input. It then goes through run(), which stops the
 * drive watcher, opens the device, claims and locks the volume, records the current operation and
 * hands over to RunOperation. Eject and the drive information report talk to the drive directly
 * instead.
 */
#include "operations/operationrequests.h"

#include <cstdio>
#include <optional>

#include "device/commands.h"
#include "device/discovery.h"
#include "device/volumeclaim.h"
#include "operations/bootfiles.h"
#include "operations/outcometexts.h"
#include "operations/passwordentry.h"
#include "operations/secret.h"
#include "operations/zonesizing.h"
#include "platform/drivehold.h"
#include "platform/sleepinhibitor.h"
#include "resources/strings.h"

namespace operations {

namespace {

// A non-null `text` is shown as it is and the string id is ignored, so callers with a fixed text
// pass 0.
frontend::SkinnedMessage errorMessage(int stringId, const char* text = nullptr) {
    frontend::SkinnedMessage message;
    message.text = text != nullptr ? std::string(text) : resources::loadString(stringId);
    message.titleBitmap = 428;
    message.iconBitmap = 442;
    return message;
}

} // namespace

OperationRequests::OperationRequests(OperationRunner& runner, device::DriveContext& drive,
                                     OperationState& state, frontend::FrontEnd& ui)
    : runner_(runner), drive_(drive), state_(state), ui_(ui) {}

// An ejected target with no drive listed is refused without a message. Otherwise each of the three
// cases (ejected, no drive listed, none selected) shows its own message.
bool OperationRequests::CheckTarget() {
    const bool listed = state_.devices.count > 0;
    if (state_.ejected) {
        if (listed) {
            ui_.showMessage(errorMessage(514));
        }
        return false;
    }
    if (listed && drive_.selected != 0) {
        return true;
    }
    ui_.showMessage(errorMessage(listed ? 516 : 515));
    return false;
}

bool OperationRequests::refusedWhileWriteProtected(int stringId) {
    if (!state_.writeProtected) {
        return false;
    }
    ui_.showMessage(errorMessage(stringId));
    return true;
}

bool OperationRequests::ask(int stringId) {
    frontend::SkinnedMessage question;
    question.text = resources::loadString(stringId);
    question.titleBitmap = 440;
    question.iconBitmap = 441;
    question.singleButton = false;
    return ui_.showMessage(question) == frontend::IDOK;
}

// The watcher is turned back on on both paths. A failed claim wipes the passwords already copied
// into the runner's input, since RunOperation, which wipes them otherwise, is never reached.
int OperationRequests::run(Operation op, bool lockVolume) {
    ui_.watcherRunning(false);
    device::OpenDevice(drive_);
    if (lockVolume && device::ClaimVolume(drive_, ui_) != 0) {
        // Another program holds files open on the drive, or has it mounted: the refusal says
        // which.
        ui_.watcherRunning(true);
        runner_.input().wipe();
        return kNotRun;
    }
    state_.current = op;
    // Long work keeps the machine awake.
    std::optional<platform::SleepInhibitor> awake;
    if (op == Operation::FactoryDefault || op == Operation::Resize || op == Operation::Format) {
        awake.emplace("The Velmo Drive is being laid out or formatted");
    }
    const int result = runner_.RunOperation();
    // The machine may sleep again as soon as the drive work ends, before the volume is unlocked.
    awake.reset();
    if (lockVolume) {
        device::LockVolume(false, drive_);
    }
    ui_.watcherRunning(true);
    return result;
}

int OperationRequests::loginButton() {
    // Logged in to a one-zone drive, the button logs in again rather than off.
    return state_.loggedIn && state_.twoZones ? logoff() : login();
}

bool OperationRequests::refusedWhileUnfinished() {
    device::OpenDevice(drive_);
    // A failed identification does not refuse, so an unanswering drive shows the no-response
    // report of the run instead of this message.
    if (runner_.IdentifySizes() != 0 || !state_.layoutUnfinished()) {
        return false; // a drive that does not answer is found out by the run
    }
    ui_.showMessage(errorMessage(0, kUnfinishedLayoutText));
    return true;
}

int OperationRequests::login() {
    // Logging in to an unfinished layout would show the secure zone over the whole disk.
    if (refusedWhileUnfinished()) {
        return kNotRun;
    }
    return loginRun();
}

// The form's own check runs while it is open, so a form that closes with `given` has already
// passed acceptLoginForm.
int OperationRequests::loginRun() {
    frontend::LoginForm form;
    form.storedHint = state_.storedHint;
    const bool given =
        ui_.askLogin(form, [this](frontend::LoginForm& f) { return acceptLoginForm(ui_, f); });
    if (!given) {
        wipe(form.password);
        return kNotRun;
    }
    // The password goes to the runner's input, where RunOperation wipes it after the run.
    runner_.input().password = std::move(form.password);
    wipe(form.password);
    return run(Operation::Login);
}

int OperationRequests::logoff() {
    return run(Operation::Logoff);
}

int OperationRequests::writeProtectButton() {
    return writeProtect(!state_.writeProtected);
}

int OperationRequests::writeProtect(bool on) {
    if (!CheckTarget()) {
        return kNotRun;
    }
    // Switching the protection off needs no lock: nothing can have been written meanwhile.
    return on ? run(Operation::WriteProtectOn) : run(Operation::WriteProtectOff, false);
}

int OperationRequests::changePassword() {
    if (refusedWhileWriteProtected(479)) {
        return kNotRun;
    }
    frontend::ChangePasswordForm form;
    form.storedHint = state_.storedHint;
    // The guard wipes the three form fields however this method returns, also on cancel; the
    // copies made into the runner's input are wiped after the run.
    WipeOnExit guard(form.oldPassword, form.newPassword, form.confirmation);
    const bool given = ui_.askChangePassword(
        form, [this](frontend::ChangePasswordForm& f) { return acceptChangePasswordForm(ui_, f); });
    if (!given) {
        return kNotRun;
    }
    OperationInput& input = runner_.input();
    input.oldPassword = form.oldPassword;
    input.newPassword = form.newPassword;
    // The hint is cut to its first 40 characters; a shorter one is kept whole.
    input.hint = form.newHint.substr(0, 40);
    return run(Operation::ChangePassword);
}

int OperationRequests::resize(std::uint32_t secureMb) {
    if (refusedWhileWriteProtected(480)) {
        return kNotRun;
    }
    // When the login is cancelled or fails, its result (kNotRun or the run's error) ends the
    // resize before the question is asked.
    if (!state_.noLayout && state_.twoZones && !state_.loggedIn) {
        // Also on an unfinished layout: the drive takes a new one only from a logged-in user.
        const int loggedIn = loginRun();
        if (loggedIn != 0) {
            return loggedIn;
        }
    }
    if (!ask(474)) {
        return kNotRun;
    }
    device::OpenDevice(drive_);
    const int identified = runner_.IdentifySizes();
    // No response is reported here and returned as the run's result; any other identification
    // failure, like a capacity outside the valid range, counts as not run.
    if (identified == device::kNoResponse) {
        runner_.ReportNoResponse();
        return identified;
    }
    if (identified != 0 || !capacityValid(state_.diskLastSector)) {
        showInvalidCapacity(ui_);
        return kNotRun;
    }
    frontend::SizingForm form;
    // The form starts with the whole disk in megabytes and the caller's secure size.
    form.totalMb = megabytes(state_.diskLastSector);
    form.secureMb = secureMb;
    WipeOnExit guard(form.password, form.confirmation);
    const bool given =
        ui_.askSizes(form, [this](frontend::SizingForm& f) { return CheckSizes(ui_, f); });
    if (!given) {
        return kNotRun;
    }
    OperationInput& input = runner_.input();
    input.secureMb = form.secureMb;
    input.password = form.password;
    input.hint = form.hint.substr(0, 40);
    return run(Operation::Resize);
}

int OperationRequests::format() {
    // The checks run in order and stop at the first refusal, so the layout is only read once the
    // drive is known not to be write-protected, and the question comes last.
    if (refusedWhileWriteProtected(482) || refusedWhileUnfinished() || !ask(475)) {
        return kNotRun;
    }
    return run(Operation::Format);
}

int OperationRequests::factoryDefault() {
    if (refusedWhileWriteProtected(481) || !ask(476)) {
        return kNotRun;
    }
    device::OpenDevice(drive_);
    const int identified = runner_.IdentifySizes();
    if (identified == device::kNoResponse) {
        runner_.ReportNoResponse();
        return identified;
    }
    return run(Operation::FactoryDefault);
}

int OperationRequests::bootDisk() {
    if (refusedWhileWriteProtected(483) || refusedWhileUnfinished()) {
        return kNotRun;
    }
    // Logged in to a two-zone layout, the secure zone is logged off before the boot disk, after
    // the user agrees; a failed log-off ends the request with its result.
    if (state_.loggedIn && state_.twoZones && !state_.noLayout) {
        if (!ask(477)) {
            return kNotRun;
        }
        const int loggedOff = logoff();
        if (loggedOff != 0) {
            return loggedOff;
        }
    }
    // The FreeDOS files come under the GPL: its text is shown before every boot disk, also when
    // the folder is known already (given on a command line, or kept from an earlier boot disk).
    if (!ui_.acceptFreeDosLicence()) {
        return kNotRun;
    }
    // An empty folder string means no FreeDOS folder is known yet; `true` tells the search that
    // the licence has just been accepted.
    if (drive_.freeDosFolder[0] == 0 &&
        !LocateFreeDos(ui_, drive_, runner_.installContext(), true)) {
        return kNotRun;
    }
    return run(Operation::BootDisk);
}

int OperationRequests::eject() {
    if (!CheckTarget()) {
        return kNotRun;
    }
    // The hold stays until this method returns, over the whole eject.
    platform::DriveHold hold(drive_.driveLetter);
    if (!hold.held()) {
        runner_.ReportDriveInUse();
        return kNotRun;
    }
    ui_.watcherRunning(false);
    device::OpenDevice(drive_);
    if (device::ClaimVolume(drive_, ui_) != 0) {
        ui_.watcherRunning(true);
        return kNotRun;
    }
    // After the claim the handle is closed and opened again before the media-offline command is
    // sent.
    device::CloseDevice(drive_);
    device::OpenDevice(drive_);
    state_.current = Operation::Eject;
    const int result = device::MediaOffline(drive_);
    device::CloseDevice(drive_); // also ends the lock
    if (result == device::kNoResponse) {
        state_.step = step::kIdle;
        // Step 0 is passed because the eject is not one of the numbered run steps.
        ui_.driveNoResponse(0);
        ui_.showMessage(errorMessage(518));
    } else if (result != 0) {
        // The handle closed above is reopened, so the target stays usable after the failure.
        device::OpenDevice(drive_);
        ui_.showMessage(errorMessage(484));
    } else {
        // The ejected drive's entry is removed by moving the later ones down: entries A, B, C with
        // B ejected become A, C, the freed last slot is reset and the count drops to 2. Only the
        // first entry with the drive's letter goes.
        state_.ejected = true;
        device::DeviceList& list = state_.devices;
        for (int i = 0; i < list.count; ++i) {
            if (list.entries[i].driveLetter == drive_.driveLetter) {
                for (int j = i; j + 1 < list.count; ++j) {
                    list.entries[j] = list.entries[j + 1];
                }
                list.entries[list.count - 1] = device::DeviceEntry{};
                --list.count;
                break;
            }
        }
        drive_.selected = 0;
        ui_.driveStateChanged(true);
        frontend::SkinnedMessage notice;
        notice.text = resources::loadString(494);
        notice.titleBitmap = 393;
        notice.iconBitmap = 441;
        notice.closesItself = true;
        ui_.showMessage(notice);
    }
    state_.current = Operation::None;
    return result;
}

// Entries 0, 4, 9, 10 and 14 are read: for example entry 4 starts at 2 + 48 = 50, giving 53 and
// 54. The temperature's lowest and highest come from entry 10's raw bytes at 122 + 7 = 129 and 122
// + 9 = 131.
std::string driveInformationText(const std::uint8_t (&smart)[512]) {
    // Fixed entries of the attribute table (entry n at 2 + 12 n; current value at +3, worst at
    // +4, raw bytes from +5), whatever attribute ids the disk put there.
    char text[512];
    // Each byte is shown as a plain decimal number; snprintf cuts a text longer than the buffer
    // rather than overrunning it.
    std::snprintf(text, sizeof text,
                  "\r\nError rate (Nominal/Worst) :  %d / %d "
                  " \r\n\r\nSeek Error rate (Norminal/Worst) :  %d / %d"
                  " \r\n\r\nLoad/Unload count (Norminal/Worst) :  %d / %d"
                  " \r\n\r\nTemperature (Norminal/Lowest/Hightest) :  %d / %d / %d"
                  " \r\n\r\nUDMA Error rate (Norminal/Worst) :  %d / %d",
                  smart[5], smart[6], smart[53], smart[54], smart[113], smart[114], smart[125],
                  smart[129], smart[131], smart[173], smart[174]);
    return text;
}

int OperationRequests::driveInformation() {
    std::uint8_t smart[512] = {};
    device::OpenDevice(drive_);
    const int result = device::SmartReadData(drive_, smart);
    // On failure nothing is shown and the error is only returned, leaving the report to the
    // caller.
    if (result == 0) {
        ui_.showTextDialog("Zentrik - Drive Information", driveInformationText(smart));
    }
    return result;
}

} // namespace operations
