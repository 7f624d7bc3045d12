/*
 * Runs the behaviour of the main window through the abstract MainWindowView. It finds the devices,
 * opens the selected drive and shows its zone state, space and notification-icon state, and it
 * sends category actions and menu commands to requests_ and runner_. Every drive request goes
 * through runDrive, which hands it to driveWork_ when that is set. A device change sets
 * devicePending_ and arms timer 1; timerFired then rescans, finishes a pending restore, or
 * refreshes the state when the watcher asks. trayMode_ marks the hidden window: while it is set
 * the drive is closed and not watched, and each action closes the drive again when it ends.
 */
#include "shell/mainwindowcore.h"

#include <chrono>
#include <cstdio>
#include <mutex>

#include "device/discovery.h"
#include "install/menucommands.h"
#include "install/selfdelete.h"
#include "install/settings.h"
#include "install/supportfolders.h"
#include "platform/drivemap.h"
#include "platform/specialfolders.h"
#include "platform/volumeholders.h"
#include "platform/volumes.h"
#include "platform/winpath.h"
#include "resources/strings.h"
#include "shell/sizetext.h"

namespace shell {

namespace {

using operations::Operation;
using operations::ZoneState;

// Held by the timer handler while it reads the drive's state for the display.
std::mutex& refreshSection() {
    // A function-local static, so it is created once, on the first call, and the same mutex is
    // returned to every caller.
    static std::mutex section;
    return section;
}

std::string format(const char* pattern, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// The first bitmaps of the action buttons, by category and action (0: hidden).
constexpr int kCategoryBitmaps[3][4] = {
    {313, 328, 319, 334}, // drive: boot disk, resize, format, factory default
    {322, 316, 449, 0},   // security: log in, change password, write-protect on
    {398, 401, 404, 0},   // help: user guide, version notice, support page
};
// Replaces the first security bitmap (log in) while the secure zone is open.
constexpr int kLogoffBitmap = 325;
// Replaces the third security bitmap (write-protect on) while the drive is write-protected.
constexpr int kWriteProtectOffBitmap = 455;

} // namespace

// When no operationsUi is given, the runner and the request layer get the core itself as their
// front-end, so their pop-ups come back through the forwarding methods below to dialogs_.
MainWindowCore::MainWindowCore(MainWindowView& view, frontend::FrontEnd& dialogs, Desktop desktop,
                               ChangeWatcher::TimerRequest watcherTimer,
                               frontend::FrontEnd* operationsUi)
    : view_(view), dialogs_(dialogs), desktop_(std::move(desktop)),
      runner_(drive_, state_, operationsUi ? *operationsUi : *this),
      requests_(runner_, drive_, state_, operationsUi ? *operationsUi : *this),
      watcher_(std::move(watcherTimer), desktop_.clock), operationsUi_(operationsUi) {
    // With no clock given, now() counts whole seconds of the steady clock. That clock is
    // monotonic, so the 10-second spacing in trayMessage cannot be upset by changes to the wall
    // clock.
    if (!desktop_.clock) {
        desktop_.clock = [] {
            return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
        };
    }
    // The install procedures report through the window's own pop-ups. The runner then gets its own
    // copy, with the ui replaced where needed.
    installContext_.ui = &dialogs_;
    giveRunnerInstallContext();
}

void MainWindowCore::giveRunnerInstallContext() {
    // The runner's copies after a format or resize run where the operation runs, on the
    // worker thread with the windows' pop-ups: their messages (no guide or FreeDOS folder
    // found) go the same way as the operation's own, never straight to a window's widgets.
    install::InstallContext forRuns = installContext_;
    // Only the core's own dialogs are swapped for operationsUi_. A different ui set through
    // setInstallContext is passed on unchanged.
    if (operationsUi_ && forRuns.ui == &dialogs_) {
        forRuns.ui = operationsUi_;
    }
    runner_.setInstallContext(std::move(forRuns));
}

MainWindowCore::~MainWindowCore() {
    // The watcher is stopped before the drive is closed, the same order used by hideIntoTray and
    // exitProgram.
    watcher_.stop();
    device::CloseDevice(drive_);
}

long MainWindowCore::now() const {
    // Seconds from desktop_.clock. This is the steady-clock default unless a test supplies its own
    // clock.
    return desktop_.clock();
}

int MainWindowCore::runDrive(const std::function<int()>& request) {
    // With driveWork_ set, the request is handed to it and its result is returned. Otherwise the
    // request runs at once on the caller's thread.
    return driveWork_ ? driveWork_(request) : request();
}

// The program path is kept in three places: the core, the runner and the install context. The
// runner's install context is then rebuilt so its copy holds the path too.
void MainWindowCore::setStartValues(bool silent, bool relaunched, const std::string& programPath) {
    silent_ = silent;
    relaunched_ = relaunched;
    programPath_ = programPath;
    runner_.setProgramPath(programPath);
    installContext_.programPath = programPath;
    giveRunnerInstallContext();
}

// An empty ui or program path is filled from the core's own, so in either order with
// setStartValues the context ends with the program path.
void MainWindowCore::setInstallContext(install::InstallContext context) {
    // Messages of the install procedures go to the pop-ups, like every other message.
    if (!context.ui) {
        context.ui = &dialogs_;
    }
    if (context.programPath.empty()) {
        context.programPath = programPath_;
    }
    installContext_ = std::move(context);
    giveRunnerInstallContext();
}

ZoneFlags MainWindowCore::zoneFlags() const {
    ZoneFlags flags;
    // Copies the drive state into the flags used for the icon, the tray items and the category
    // buttons. Note that secureZonePresent comes from twoZones.
    flags.noLayout = state_.noLayout;
    flags.loggedIn = state_.loggedIn;
    flags.secureZonePresent = state_.twoZones;
    flags.writeProtected = state_.writeProtected;
    return flags;
}

// silent_ is read here, so setStartValues must run before this. The smart button is shown but
// disabled; RefreshDeviceList enables it only when a drive is selected.
void MainWindowCore::initialise() {
    view_.setTrayIcon(kIconPublic);
    view_.setTrayItemText(trayitem::kInstall, resources::loadString(525));
    view_.setTrayItemText(trayitem::kRunOnStartup, resources::loadString(527));
    view_.setTrayItemText(trayitem::kWriteProtect, resources::loadString(529));
    view_.setTrayItemText(trayitem::kLogoff, resources::loadString(530));
    view_.setTrayItemText(trayitem::kEject, resources::loadString(531));
    view_.setTrayItemText(trayitem::kExplorer, resources::loadString(532));
    view_.setTrayItemText(trayitem::kExit, resources::loadString(533));
    setInformationLine(resources::loadString(535));
    view_.showTrayIcon(true);
    view_.setControlEnabled(control::kOk, false);
    view_.setControlVisible(control::kSmart, true);
    view_.setControlEnabled(control::kSmart, false);
    RefreshDeviceList();
    if (silent_) {
        // Hidden as by the close button: the drive is released and not watched while hidden,
        // so the double click that brings the window back opens and watches it once.
        hideIntoTray();
    }
}

// ---- Device list, space and state ------------------------------------------------------------

int MainWindowCore::RefreshDeviceList() {
    // Everything is disabled and the actions are cleared first, so no path leaves a stale control
    // usable. Only the single-device and chosen-drive paths enable them again.
    for (int id : {control::kCategory1, control::kCategory2, control::kEject, control::kChooseDrive,
                   control::kSmart}) {
        view_.setControlEnabled(id, false);
    }
    clearActions();
    view_.setPicture(control::kDevicePicture, picture::kNoDevice);

    device::DeviceList& list = state_.devices;
    list.clear();
    // Discovery runs only when RemovableLetter(1) is non-zero. Otherwise the list stays empty and
    // the no-device branch below runs.
    if (device::RemovableLetter(1) != 0) {
        device::DiscoverDevices(drive_, list);
    }
    // The selection is reset before any entry is chosen, so after several devices are found none
    // of them is selected.
    drive_.selected = 0;

    if (list.count == 1) {
        selectEntry(0);
        device::OpenDevice(drive_);
        RefreshZoneState();
        ShowDriveSpace();
        UpdateTrayState();
        // The drive-choice button stays usable, so the pop-up can say which drive this is.
        for (int id : {control::kCategory1, control::kCategory2, control::kEject,
                       control::kChooseDrive, control::kSmart}) {
            view_.setControlEnabled(id, true);
        }
        view_.setPicture(control::kDevicePicture, picture::kDevice);
        // While hidden, the drive is closed again right after its state is read. This keeps the
        // rule that a hidden window holds no open drive and no watcher.
        if (trayMode_) {
            device::CloseDevice(drive_);
        } else {
            startWatcher();
        }
    } else if (list.count > 1) {
        view_.setControlEnabled(control::kChooseDrive, true);
        view_.setPicture(control::kZonePicture, 0);
        view_.setPicture(control::kWriteProtectPicture, 0);
        view_.setControlText(control::kUsedText, "");
        view_.setControlText(control::kFreeText, "");
        view_.showUsage(-1);
        const std::string found = format("%d Devices Found", list.count);
        view_.setControlText(control::kDriveLine, found);
        disableDriveItems();
        setInformationLine(found);
        view_.setTrayTip("Corvane Zentrik: Please select a target device");
        view_.setTrayIcon(kIconNoTarget);
        view_.updateTrayIcon();
    } else {
        // No device at all: the tray items are disabled and ShowDriveSpace shows its placeholders.
        disableDriveItems();
        setInformationLine(resources::loadString(515));
        ShowDriveSpace();
        view_.setTrayTip("Corvane Zentrik: No Corvane Device Found");
        view_.setTrayIcon(kIconNoTarget);
        view_.updateTrayIcon();
        UpdateTrayState();
    }
    view_.refreshDisplay();
    return list.count;
}

void MainWindowCore::selectEntry(int index) {
    // A negative index shows a message and clears the selection. The index is not checked against
    // count here; the callers pass 0 or chosen-1, which is within the list.
    if (index < 0) {
        simpleMessage(516);
        drive_.selected = 0;
        return;
    }
    device::SelectDevice(drive_, state_.devices, index);
}

void MainWindowCore::ShowDriveSpace() {
    // With no devices the placeholders are shown and the method returns before the tray tip and
    // the information line are touched.
    if (state_.devices.count == 0) {
        view_.setControlText(control::kDriveLine, "  No Device");
        view_.setControlText(control::kUsedText, "  NA MB");
        view_.setControlText(control::kFreeText, "  NA MB");
        view_.setPicture(control::kZonePicture, 0);
        view_.setPicture(control::kWriteProtectPicture, 0);
        view_.showUsage(-1);
        return;
    }
    const char letter = drive_.driveLetter;
    std::uint64_t freeBytes = 0;
    std::uint64_t totalBytes = 0;
    if (device::GetDiskSpace(format("%c:\\", letter), freeBytes, totalBytes)) {
        // Used space is clamped to 0 if free space ever exceeds the total. For example, a total of
        // 8,000,000,000 bytes with 2,000,000,000 free gives 6,000,000,000 used and a usage
        // fraction of 0.75.
        const std::uint64_t used = totalBytes >= freeBytes ? totalBytes - freeBytes : 0;
        freeText_ = SizeText(freeBytes);
        view_.setControlText(control::kUsedText, "  " + SizeText(used) + " USED");
        view_.setControlText(control::kFreeText, "  " + freeText_ + " FREE");
        // A total of 0 passes -1, the value used here for "no usage bar", instead of dividing by
        // zero.
        view_.showUsage(totalBytes ? double(used) / double(totalBytes) : -1);
    } else {
        view_.showUsage(-1);
        // freeText_ is kept for the tray tip and the information line. It is "NA MB" when the
        // space could not be read.
        freeText_ = "NA MB";
        view_.setControlText(control::kUsedText, "  NA MB USED");
        view_.setControlText(control::kFreeText, "  NA MB FREE");
    }
    view_.setTrayTip(format("Corvane Zentrik(%c:) (%s)", letter, freeText_.c_str()));
    view_.updateTrayIcon();
    setInformationLine(format("%c: (%s)", letter, freeText_.c_str()));
    view_.setControlText(control::kDriveLine, format("DRIVE:  %c:\\", letter));
}

int MainWindowCore::RefreshZoneState() {
    // refreshing_ is set for the whole runner call, so a driveStateChanged arriving during it only
    // updates the pictures. The callers then show the space and the tray state themselves.
    refreshing_ = true;
    const int result = runner_.RefreshZoneState(Operation::None);
    refreshing_ = false;
    if (result == 0) {
        showZonePictures();
    }
    view_.refreshDisplay();
    return result;
}

void MainWindowCore::showZonePictures() {
    // A secure zone counts as present in exactly two states. SecureLoggedIn shows the open
    // picture, PublicLoggedOff shows the locked one, and every other zone state shows none.
    const bool securePresent =
        state_.zone == ZoneState::SecureLoggedIn || state_.zone == ZoneState::PublicLoggedOff;
    view_.setPicture(control::kZonePicture, !securePresent ? 0
                                            : state_.zone == ZoneState::SecureLoggedIn
                                                ? picture::kZoneOpen
                                                : picture::kZoneLocked);
    view_.setPicture(control::kWriteProtectPicture,
                     state_.writeProtected ? picture::kWriteProtectOn : picture::kWriteProtectOff);
}

void MainWindowCore::UpdateTrayState() {
    // No devices, or an ejected drive, leaves every drive item disabled and the tray icon
    // unchanged.
    if (state_.devices.count == 0 || state_.ejected) {
        disableDriveItems();
        return;
    }
    for (int position :
         {trayitem::kWriteProtect, trayitem::kLogoff, trayitem::kEject, trayitem::kExplorer}) {
        view_.setTrayItemEnabled(position, true);
    }
    const ZoneFlags flags = zoneFlags();
    view_.setTrayIcon(TrayIconFor(flags));
    view_.updateTrayIcon();
    view_.setTrayItemChecked(trayitem::kWriteProtect, flags.writeProtected);
    // Log off is offered only when a user is logged in and the secure zone exists.
    view_.setTrayItemEnabled(trayitem::kLogoff, flags.loggedIn && flags.secureZonePresent);
}

void MainWindowCore::setInformationLine(const std::string& text) {
    // The item is enabled only long enough to set its text. It always ends disabled, whatever its
    // state was before.
    view_.setTrayItemEnabled(trayitem::kInformation, true);
    view_.setTrayItemText(trayitem::kInformation, text);
    view_.setTrayItemEnabled(trayitem::kInformation, false);
}

void MainWindowCore::disableDriveItems() {
    // Unlike UpdateTrayState's list of items to enable, this list also covers the information
    // item.
    for (int position : {trayitem::kWriteProtect, trayitem::kLogoff, trayitem::kEject,
                         trayitem::kExplorer, trayitem::kInformation}) {
        view_.setTrayItemEnabled(position, false);
    }
}

bool MainWindowCore::CheckTarget() {
    return requests_.CheckTarget();
}

void MainWindowCore::ShowNoResponse() {
    // The display and the tray switch to the no-response state before the message appears.
    driveNoResponse(state_.step);
    simpleMessage(518);
}

void MainWindowCore::simpleMessage(int stringId, int titleBitmap, int iconBitmap) {
    frontend::SkinnedMessage message;
    // The text is loaded from the string table by its id. The two bitmaps are passed on as given.
    message.text = resources::loadString(stringId);
    message.titleBitmap = titleBitmap;
    message.iconBitmap = iconBitmap;
    dialogs_.showMessage(message);
}

// ---- Categories and actions ------------------------------------------------------------------

void MainWindowCore::clearActions() {
    view_.hideActions();
    // currentCategory_ of 0 means no category is chosen, so runAction refuses everything until
    // chooseCategory is called.
    currentCategory_ = 0;
}

void MainWindowCore::chooseCategory(int category) {
    // Out-of-range values and the category already shown are ignored, so a repeated click does not
    // rebuild the buttons.
    if (category < 1 || category > 3 || category == currentCategory_) {
        return;
    }
    currentCategory_ = category;
    showCategoryButtons();
    view_.refreshDisplay();
}

void MainWindowCore::showCategoryButtons() {
    ActionButton buttons[4];
    const ZoneFlags flags = zoneFlags();
    for (int i = 0; i < 4; ++i) {
        // Requires currentCategory_ to be 1..3; row category-1 of the table is used. A 0 bitmap
        // hides that button, which is the fourth one in the security and help categories.
        buttons[i].bitmap = kCategoryBitmaps[currentCategory_ - 1][i];
        buttons[i].visible = buttons[i].bitmap != 0;
    }
    if (currentCategory_ == 2) {
        if (SecureZoneOpen(flags)) {
            buttons[0].bitmap = kLogoffBitmap;
        }
        if (flags.writeProtected) {
            buttons[2].bitmap = kWriteProtectOffBitmap;
        }
        // Log in and change password need a layout and a secure zone. The write-protect button
        // keeps ActionButton's default enabled value.
        const bool secure = !flags.noLayout && flags.secureZonePresent;
        buttons[0].enabled = secure;
        buttons[1].enabled = secure;
    }
    view_.showActions(buttons);
}

void MainWindowCore::runAction(int action) {
    // Refuses while another action runs, with no category chosen, or for an action outside 1..4.
    if (actionBusy_ || currentCategory_ == 0 || action < 1 || action > 4) {
        return;
    }
    // A pending rescan or restore first: the drive they will find may not be this one.
    if (devicePending_ || restorePending_) {
        return;
    }
    cancelRefresh();
    actionBusy_ = true;
    view_.setWaitCursor(true);
    runCategoryAction(currentCategory_, action);
    // If a device change came while the action ran, timer 1 is set to 500 ms so the rescan follows
    // soon. The actions stay shown until that rescan clears them.
    if (devicePending_) {
        view_.setTimer(500);
    } else {
        clearActions();
        view_.refreshDisplay();
        requestRefresh();
    }
    view_.setWaitCursor(false);
    actionBusy_ = false;
}

void MainWindowCore::runCategoryAction(int category, int action) {
    if (category == 3) {
        helpAction(action);
        return;
    }
    if (category == 1) {
        switch (action) {
        case 1:
            // The request results are ignored here. Action 4 of the security category has no case
            // and runs nothing.
            runDrive([this] { return requests_.bootDisk(); });
            break;
        case 2:
            runDrive([this] { return requests_.resize(0); });
            break;
        case 3:
            runDrive([this] { return requests_.format(); });
            break;
        case 4:
            runDrive([this] { return requests_.factoryDefault(); });
            break;
        }
    } else {
        switch (action) {
        case 1:
            runDrive([this] { return requests_.loginButton(); });
            break;
        case 2:
            runDrive([this] { return requests_.changePassword(); });
            break;
        case 3:
            runDrive([this] { return requests_.writeProtectButton(); });
            break;
        }
    }
    // Resetting the current operation lets timerFired's refresh run again, because it only
    // refreshes when no operation is current.
    state_.current = Operation::None;
    if (trayMode_) {
        device::CloseDevice(drive_);
    }
}

void MainWindowCore::helpAction(int action) {
    // The guide is searched for in order: the local installation, then the selected drive if it is
    // not ejected, then the CD. The CD is tried after a message and a 2-second wait.
    if (action == 1) {
        std::string folder;
        bool found = install::IsInstalledLocally() &&
                     install::FindInstalledFolder(folder, install::kUserGuide);
        if (!found && drive_.selected && !state_.ejected) {
            found = install::FindFolderOnDrive(drive_.driveLetter, folder, install::kUserGuide);
        }
        if (!found) {
            simpleMessage(459, 407, 441);
            install::WaitSeconds(2, installContext_.clock);
            found = install::FindFolderOnCd(folder, install::kUserGuide);
        }
        if (!found) {
            simpleMessage(478, 407, 442);
            return;
        }
        std::string page = platform::hostPathOf(folder + "\\index.html");
        std::string temp;
        if (page.empty() && platform::getTempPath(temp)) {
            // A guide on a drive the host has no folder for (an emulated drive): the browser
            // is given a copy in the temporary folder.
            const std::string copy = temp + install::folderName(install::kUserGuide);
            // Only the guide folder and its images subfolder are copied. If the page path is still
            // empty afterwards, nothing is opened and no message is shown.
            install::copyFlatFolder(folder, copy);
            install::copyFlatFolder(folder + "\\images", copy + "\\images");
            page = platform::hostPathOf(copy + "\\index.html");
        }
        if (!page.empty()) {
            desktop_.open(page);
        }
    } else if (action == 2) {
        // The download page opens only when the version notice returns true.
        if (view_.showVersionNotice()) {
            desktop_.open(kDownloadPage);
        }
    } else if (action == 3) {
        desktop_.open(kSupportPage);
    }
}

// ---- Drive choice, hiding, notification icon ------------------------------------------------

void MainWindowCore::chooseDrive() {
    // The actions are cleared on every call, even when the list is empty and only a message
    // follows.
    clearActions();
    const device::DeviceList& list = state_.devices;
    if (list.count == 0) {
        simpleMessage(515);
        return;
    }
    cancelRefresh();
    // target is 0 when nothing is selected, so no item is checked then. The checked item is also
    // greyed while its drive is ejected.
    const char target = drive_.selected ? drive_.driveLetter : 0;
    std::vector<MainWindowView::DriveItem> items;
    for (int i = 0; i < list.count; ++i) {
        MainWindowView::DriveItem item;
        item.text = device::DeviceLine(list.entries[i]);
        item.checked = list.entries[i].driveLetter == target && target != 0;
        item.greyed = item.checked && state_.ejected;
        items.push_back(std::move(item));
    }
    const int chosen = view_.trackDriveMenu(items);
    // chosen is 1-based. A value of 0, one out of range, or the drive already selected changes
    // nothing, and only the refresh below is requested.
    if (chosen >= 1 && chosen <= list.count && list.entries[chosen - 1].driveLetter != target) {
        // The old drive is closed, and its watcher stopped, only when it was not ejected.
        if (!state_.ejected) {
            device::CloseDevice(drive_);
            stopWatcher();
        }
        state_.ejected = false;
        selectEntry(chosen - 1);
        device::OpenDevice(drive_);
        RefreshZoneState();
        ShowDriveSpace();
        UpdateTrayState();
        // With a single device the drive-choice button is disabled once that drive is chosen.
        if (list.count == 1) {
            view_.setControlEnabled(control::kChooseDrive, false);
        }
        for (int id :
             {control::kCategory1, control::kCategory2, control::kEject, control::kSmart}) {
            view_.setControlEnabled(id, true);
        }
        view_.setPicture(control::kDevicePicture, picture::kDevice);
        if (trayMode_) {
            device::CloseDevice(drive_);
        } else {
            startWatcher();
        }
    }
    requestRefresh();
}

void MainWindowCore::hideIntoTray() {
    // The refresh is cancelled and the watcher stopped before the drive is closed. Only then is
    // the window hidden.
    cancelRefresh();
    stopWatcher();
    device::CloseDevice(drive_);
    trayMode_ = true;
    view_.hideWindow();
}

void MainWindowCore::trayMessage(int iconId, TrayMouse mouse) {
    // Any tray mouse message, for any icon, refreshes the space at most once every 10 seconds.
    // With the last refresh at 100, a message at 105 skips it and one at 110 refreshes.
    if (drive_.selected && !state_.ejected && now() - lastSpaceRefresh_ >= 10) {
        ShowDriveSpace();
        lastSpaceRefresh_ = now();
    }
    if (iconId != 1) {
        return;
    }
    if (mouse == TrayMouse::DoubleClick) {
        // A second double click while a restore is already pending is dropped.
        if (restorePending_) {
            return;
        }
        if (devicePending_) {
            // The rescan finishes the restore.
            restorePending_ = true;
            return;
        }
        // The drive is opened and watched again only when coming back from tray mode with a live
        // selection. Otherwise the window is just shown.
        if (trayMode_ && drive_.selected && !state_.ejected) {
            requestRefresh();
            trayMode_ = false;
            startWatcher();
            device::OpenDevice(drive_);
        }
        trayMode_ = false;
        view_.restoreWindow();
    } else if (mouse == TrayMouse::RightButtonDown || mouse == TrayMouse::ContextMenu) {
        // The drive is released only when the window was showing. In tray mode it is already
        // closed.
        if (!trayMode_ && drive_.selected) {
            cancelRefresh();
            stopWatcher();
            device::CloseDevice(drive_);
        }
        trayMode_ = true;
        view_.setTrayItemEnabled(trayitem::kRunOnStartup, true);
        view_.setTrayItemChecked(trayitem::kRunOnStartup, install::IsStartupSet() != 0);
        // Without a local installation the install item takes the other text and run-on-startup is
        // disabled.
        if (install::IsInstalledLocally()) {
            view_.setTrayItemText(trayitem::kInstall, resources::loadString(526));
        } else {
            view_.setTrayItemText(trayitem::kInstall, resources::loadString(525));
            view_.setTrayItemEnabled(trayitem::kRunOnStartup, false);
        }
        // The menu hides the window into the notification area first.
        view_.hideWindow();
    }
}

void MainWindowCore::anotherInstance() {
    // Brought back as by a double click, so the drive is opened and watched again.
    trayMessage(1, TrayMouse::DoubleClick);
}

// ---- Menu commands ----------------------------------------------------------------------------

void MainWindowCore::systemCommand(int command) {
    switch (command) {
    // Minimize and close both hide into the notification area. Any other command is ignored.
    case syscommand::kAbout:
        view_.showAbout();
        break;
    case syscommand::kMinimize:
    case syscommand::kClose:
        // As the close button: hidden into the notification area, the drive released.
        hideIntoTray();
        break;
    default:
        break;
    }
}

void MainWindowCore::menuCommand(int command) {
    install::TargetDrive target;
    // The letter is 0 when nothing is selected or the drive is ejected. The install commands get
    // the rest of the drive's state alongside it.
    target.letter = drive_.selected && !state_.ejected ? drive_.driveLetter : 0;
    target.deviceListEmpty = state_.devices.count == 0;
    target.noLayout = state_.noLayout;
    target.secureZonePresent = state_.twoZones;
    target.loggedIn = state_.loggedIn;
    install::StartupItem item;
    item.checked = install::IsStartupSet() != 0;
    switch (command) {
    case traycommand::kInstall:
        install::RunInstallCommand(installContext_, item, target);
        break;
    case traycommand::kRunOnStartup:
        install::RunStartupCommand(installContext_, item, target);
        // The menu item is set from item's checked and enabled values once the command has run.
        view_.setTrayItemChecked(trayitem::kRunOnStartup, item.checked);
        view_.setTrayItemEnabled(trayitem::kRunOnStartup, item.enabled);
        break;
    case traycommand::kWriteProtect:
    case traycommand::kLogoff:
        menuDriveOperation(command);
        break;
    case traycommand::kEject:
        // The menu is reached while hidden, with the drive closed, so the drive is opened for the
        // eject and closed again after it.
        device::OpenDevice(drive_);
        eject();
        device::CloseDevice(drive_);
        break;
    case traycommand::kExplorer:
        fileManager(true);
        break;
    case traycommand::kExit:
        exitProgram();
        break;
    case traycommand::kAbout:
        view_.showAbout();
        break;
    case traycommand::kInformation:
        driveInformation();
        break;
    default:
        break;
    }
}

void MainWindowCore::menuDriveOperation(int command) {
    // Refused while busy, or when CheckTarget rejects the target.
    if (actionBusy_ || !CheckTarget()) {
        return;
    }
    actionBusy_ = true;
    cancelRefresh();
    stopWatcher();
    // The watcher stays stopped and the drive is opened for the request, because the menu runs
    // with the window hidden.
    device::OpenDevice(drive_);
    int result = 0;
    if (command == traycommand::kWriteProtect) {
        result = runDrive([this] { return requests_.writeProtectButton(); });
        // The check mark follows the drive only when the write-protect request returns 0. The
        // log-off result is not used.
        if (result == 0) {
            view_.setTrayItemChecked(trayitem::kWriteProtect, state_.writeProtected);
        }
    } else {
        runDrive([this] { return requests_.logoff(); });
    }
    state_.current = Operation::None;
    if (trayMode_) {
        device::CloseDevice(drive_);
    }
    actionBusy_ = false;
    // timerFired returns early while actionBusy_ is set, so a device change that came meanwhile is
    // picked up by this 500 ms timer.
    if (devicePending_) {
        view_.setTimer(500);
    }
}

// ---- Eject, file manager, exit, drive information ---------------------------------------------

void MainWindowCore::eject() {
    if (actionBusy_) {
        return;
    }
    actionBusy_ = true;
    cancelRefresh();
    const int result = runDrive([this] { return requests_.eject(); });
    // A refused eject with a live selection asks for a refresh, so the display catches up. The
    // drive is not closed here; menuCommand closes it.
    if (result == operations::kNotRun && drive_.selected && !state_.ejected) {
        // Refused (volume in use): the watcher runs again and the display catches up.
        requestRefresh();
    }
    state_.current = Operation::None;
    actionBusy_ = false;
    if (devicePending_) {
        view_.setTimer(500);
    }
}

void MainWindowCore::showEjected() {
    // The letter stays in drive_, so the ejected display can still name it, as in "E: Device
    // Ejected".
    const char letter = drive_.driveLetter;
    view_.setControlEnabled(control::kCategory1, false);
    view_.setControlEnabled(control::kCategory2, false);
    view_.setControlEnabled(control::kSmart, false);
    if (state_.devices.count == 0) {
        view_.setControlEnabled(control::kEject, false);
        view_.setControlEnabled(control::kChooseDrive, false);
        state_.devices.count = 0;
    }
    clearActions();
    for (int id : {control::kDevicePicture, control::kZonePicture, control::kWriteProtectPicture}) {
        view_.setPicture(id, 0);
    }
    view_.setControlText(control::kDriveLine, format("  %c: Ejected", letter));
    view_.setControlText(control::kUsedText, "  NA MB");
    view_.setControlText(control::kFreeText, "  NA MB");
    view_.showUsage(-1);
    view_.refreshDisplay();
    disableDriveItems();
    const std::string ejectedText = format("%c: Device Ejected", letter);
    view_.setTrayTip(ejectedText);
    setInformationLine(ejectedText);
    view_.setTrayIcon(kIconNoTarget);
    view_.updateTrayIcon();
}

void MainWindowCore::fileManager(bool fromMenu) {
    if (fromMenu) {
        // From the menu, CheckTarget alone decides whether the folder opens and which message is
        // shown.
        if (!CheckTarget()) {
            return;
        }
    } else {
        // From the window: an ejected drive with no devices left returns silently, and an empty
        // list shows a message.
        if (state_.ejected && state_.devices.count == 0) {
            return;
        }
        if (state_.devices.count == 0) {
            simpleMessage(515);
            return;
        }
        if (!drive_.selected || state_.ejected) {
            // No target letter to open: say which choice is missing.
            CheckTarget();
            return;
        }
    }
    openTargetFolder();
}

bool MainWindowCore::openTargetFolder() {
    const char letter = drive_.driveLetter;
    // Where the zone's files are on this host: the letter's folder, the mount point of a real
    // disk's partition, or the FUSE mount of an emulated drive.
    std::string folder;
    // The folder is chosen in order: a host folder from resolveVolume, then the mount of an
    // emulated drive if it is mounted, then the mount point of any other drive-map entry.
    const platform::VolumeTarget target = platform::resolveVolume(letter);
    const std::optional<platform::DriveMapEntry> entry = platform::DriveMap::find(letter);
    if (target.kind == platform::VolumeTarget::Kind::HostFolder) {
        folder = target.hostPath;
    } else if (entry && entry->kind == platform::DriveKind::Emulated) {
        if (auto mount = platform::emulatedMount(entry->target)) {
            folder = mount->mountPoint;
        }
    } else if (entry) {
        folder = entry->mountPoint;
    }
    // With no folder, the message differs for an emulated drive, which can still be mounted, and
    // any other drive. In both cases the result is false.
    if (folder.empty()) {
        frontend::SkinnedMessage message;
        message.text =
            entry && entry->kind == platform::DriveKind::Emulated
                ? format("The files of drive %c: are not in a folder of this computer yet. To see "
                         "them in the file manager, mount the drive with \"zentrikctl emulate "
                         "mount %c:\".",
                         letter, letter)
                : format("The files of drive %c: are not in a folder of this computer (the "
                         "system has not mounted it), so the file manager cannot show them.",
                         letter);
        message.titleBitmap = 428;
        message.iconBitmap = 441;
        dialogs_.showMessage(message);
        return false;
    }
    // A failed open shows a message and returns false. The caller does not use the result.
    if (!desktop_.open(folder)) {
        simpleMessage(512);
        return false;
    }
    return true;
}

void MainWindowCore::exitProgram() {
    if (relaunched_) {
        // A copy started from the drive: remove the folders it copied next to itself and
        // leave the batch that deletes the copy once the process has ended.
        const std::size_t slash = programPath_.find_last_of('\\');
        const std::string folder =
            slash == std::string::npos ? std::string() : programPath_.substr(0, slash);
        if (!folder.empty()) {
            if (install::FolderExists(install::kFreeDos, folder)) {
                install::RemoveFreeDos(folder, false);
            }
            if (install::FolderExists(install::kUserGuide, folder)) {
                install::RemoveGuide(folder, 2);
            }
        }
        install::WriteSelfDeleteBatch();
    }
    // The icon is removed and the watcher stopped before the drive is closed and the view quits.
    view_.showTrayIcon(false);
    stopWatcher();
    device::CloseDevice(drive_);
    view_.quit();
}

void MainWindowCore::driveInformation() {
    // Ignored without a live selection, or while another request is running.
    if (!drive_.selected || state_.ejected || actionBusy_) {
        return;
    }
    actionBusy_ = true;
    runDrive([this] { return requests_.driveInformation(); });
    if (trayMode_) {
        device::CloseDevice(drive_);
    }
    actionBusy_ = false;
}

// ---- Watcher and timer ------------------------------------------------------------------------

void MainWindowCore::startWatcher() {
    // Does nothing if the watcher is already running or nothing is selected, so repeated calls
    // start it at most once.
    if (!watcher_.running() && drive_.selected) {
        watcher_.start(drive_.driveLetter);
    }
}

void MainWindowCore::stopWatcher() {
    watcher_.stop();
}

void MainWindowCore::deviceChange() {
    // While busy, no timer is set. The end of the running request sets the 500 ms timer instead,
    // because devicePending_ is set in both cases.
    if (!actionBusy_) {
        view_.setTimer(1500);
    }
    devicePending_ = true;
}

void MainWindowCore::timerFired() {
    // Timer 1 acts as one-shot: it is stopped on every call and set again only where a further run
    // is needed.
    view_.stopTimer();
    // inTimer_ turns away a second call while one is still running.
    if (inTimer_) {
        return;
    }
    if (actionBusy_) {
        // A drive request is running on its worker: its end sets the timer again when a
        // device change came meanwhile, and the watcher restarts with it.
        return;
    }
    inTimer_ = true;
    if (devicePending_) {
        // A rescan starts from nothing. The list, the letter and the selection are cleared, and an
        // open, watched drive is released first.
        state_.devices.clear();
        if (!state_.ejected && !trayMode_) {
            device::CloseDevice(drive_);
            stopWatcher();
        }
        state_.ejected = false;
        drive_.driveLetter = 0;
        drive_.selected = 0;
        view_.setWaitCursor(true);
        RefreshDeviceList();
        view_.setWaitCursor(false);
        devicePending_ = false;
        if (restorePending_) {
            // The double click that came during the rescan: the window comes back now, with
            // or without a drive, so it can never stay out of reach.
            restorePending_ = false;
            if (trayMode_ && drive_.selected) {
                requestRefresh();
                trayMode_ = false;
                startWatcher();
                device::OpenDevice(drive_);
            }
            trayMode_ = false;
            view_.restoreWindow();
        }
        inTimer_ = false;
        return;
    }
    if (watcher_.running() && state_.devices.count > 0) {
        // The watcher's refresh runs only when no operation is current, and only under
        // refreshSection for a live, lettered drive. The request is cleared either way.
        if (watcher_.refreshRequested && state_.current == Operation::None) {
            if (!state_.ejected && drive_.driveLetter != 0) {
                std::lock_guard section(refreshSection());
                RefreshZoneState();
                ShowDriveSpace();
                UpdateTrayState();
            }
            watcher_.refreshRequested = 0;
        }
        // A burst of changes switches timer 1 to the slow period and marks slowTimerSet. Otherwise
        // the flag is cleared and the timer stays stopped.
        if (watcher_.changeBurst) {
            view_.setTimer(kSlowRefreshMs);
            watcher_.changeBurst = 0;
            watcher_.slowTimerSet = 1;
            inTimer_ = false;
            return;
        }
        watcher_.slowTimerSet = 0;
    }
    inTimer_ = false;
}

// ---- What the operations tell the window -----------------------------------------------------

int MainWindowCore::showMessage(const frontend::SkinnedMessage& message) {
    // Each front-end method passes the pop-up straight to dialogs_, so operations given the core
    // as their front-end show the same dialogs as the window.
    return dialogs_.showMessage(message);
}
int MainWindowCore::messageBox(const frontend::SystemMessage& message) {
    return dialogs_.messageBox(message);
}
void MainWindowCore::progress(const frontend::Progress& progress) {
    dialogs_.progress(progress);
}
bool MainWindowCore::askLogin(frontend::LoginForm& form,
                              const frontend::FormCheck<frontend::LoginForm>& accept) {
    return dialogs_.askLogin(form, accept);
}
bool MainWindowCore::askChangePassword(
    frontend::ChangePasswordForm& form,
    const frontend::FormCheck<frontend::ChangePasswordForm>& accept) {
    return dialogs_.askChangePassword(form, accept);
}
bool MainWindowCore::askSizes(frontend::SizingForm& form,
                              const frontend::FormCheck<frontend::SizingForm>& accept) {
    return dialogs_.askSizes(form, accept);
}
void MainWindowCore::showTextDialog(const std::string& caption, const std::string& text) {
    dialogs_.showTextDialog(caption, text);
}
bool MainWindowCore::acceptFreeDosLicence() {
    return dialogs_.acceptFreeDosLicence();
}
bool MainWindowCore::browseForFolder(const std::string& title, std::string& folder) {
    return dialogs_.browseForFolder(title, folder);
}

void MainWindowCore::operationBusy(bool busy) {
    // The busy icon is shown while an operation runs. When it ends, the icon and the items are
    // recomputed from the drive's flags.
    if (busy) {
        view_.setTrayIcon(kIconBusy);
        view_.updateTrayIcon();
    } else {
        UpdateTrayState();
    }
}

void MainWindowCore::watcherRunning(bool running) {
    // An operation can stop the watcher. It is restarted only for a shown window with a live,
    // non-ejected selection.
    if (!running) {
        cancelRefresh();
        stopWatcher();
    } else if (!trayMode_ && drive_.selected && !state_.ejected) {
        startWatcher();
    }
}

void MainWindowCore::driveStateChanged(bool) {
    // Only a finished eject switches to the ejected display. Every other change shows the zone
    // pictures.
    if (state_.current == Operation::Eject && state_.ejected) {
        showEjected();
        return;
    }
    showZonePictures();
    // Outside RefreshZoneState, the category buttons are rebuilt too, because their bitmaps and
    // enabled states depend on the new flags.
    if (!refreshing_) {
        // A login or log-off shows the other zone: its space too, not only after a resize.
        ShowDriveSpace();
        UpdateTrayState();
        if (currentCategory_ != 0) {
            showCategoryButtons();
        }
    }
    view_.refreshDisplay();
}

void MainWindowCore::driveNoResponse(int) {
    // The step argument is not used. Tray items are disabled and the drive line reads like " E: No
    // Response".
    view_.setTrayTip("Corvane Zentrik: Device No Response");
    view_.updateTrayIcon();
    disableDriveItems();
    view_.refreshDisplay();
    view_.setControlText(control::kDriveLine, format(" %c: No Response", drive_.driveLetter));
    view_.setControlText(control::kUsedText, "  0 MB");
    view_.setControlText(control::kFreeText, "  0 MB");
    view_.showUsage(-1);
}

} // namespace shell
