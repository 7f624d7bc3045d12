/*
 * Carries out the notification menu's two commands. RunInstallCommand uninstalls when the
 * local-install flag is set, else installs. RunStartupCommand switches run-at-log-on according to
 * the item's check mark. The paths update the StartupItem passed in, the recorded install flags or
 * the log-on entry, and most report to the user. The main window gets skinned string messages; the
 * operations window gets system boxes with captions of their own. Installing and switching on both
 * call InstallProgram without relaunch, then judge the result by reading the install values back.
 */
#include "install/menucommands.h"

#include <cstdio>

#include "install/fileops.h"
#include "install/installer.h"
#include "install/messages.h"
#include "install/pathtext.h"
#include "install/programshortcut.h"
#include "install/settings.h"
#include "install/supportfolders.h"
#include "platform/lasterror.h"
#include "platform/specialfolders.h"
#include "resources/strings.h"

namespace install {
namespace {

bool isMainWindow(const InstallContext& context) {
    return context.variant == WindowVariant::MainWindow;
}

// Deletes the installed program, its marker files, guide, FreeDOS folder, shortcut and folder.
// True when the program and its folder are gone.
bool removeInstalledFiles(const InstallContext& context, const InstallInfo& info, bool haveInfo) {
    // `ok` ends true only when the guide, the program file, ZenTrik.cfg (in the main window) and
    // finally the folder are all removed.
    bool ok = false;
    if (haveInfo && isMainWindow(context)) {
        RemoveFreeDos(info.installPath, true);
        RemoveInstalledGuide(info.installPath, 1);
        ok = RemoveInstalledGuide(info.installPath, 0);
        if (ok) {
            ok = false;
            // Marker files are deleted only after the program file. The older CorUSB.cfg may be
            // absent, so its result is ignored.
            if (files::deleteFile(info.installPath + "\\" + info.fileName)) {
                files::deleteFile(info.installPath + "\\CorUSB.cfg");
                ok = files::deleteFile(info.installPath + "\\ZenTrik.cfg");
            }
        }
        // The shortcut is removed whatever happened to the files.
        DeleteProgramShortcut(platform::CSIDL_PROGRAMS, info.installPath, info.fileName);
    } else if (haveInfo && fitsBuffer(info.installPath + "\\" + info.fileName)) {
        // The operations window deletes only the program and "Zentrik.cfg", and only when the
        // joined path fits the buffer.
        if (files::deleteFile(info.installPath + "\\" + info.fileName))
            ok = files::deleteFile(info.installPath + "\\Zentrik.cfg");
        DeleteProgramShortcut(platform::CSIDL_PROGRAMS, info.installPath, info.fileName);
    }
    // The folder is only removed once the files are gone. Without recorded values `ok` stays false
    // and nothing is deleted.
    if (ok)
        ok = deleteFolderAndContents(info.installPath, ok);
    return ok;
}

MenuOutcome uninstall(const InstallContext& context, StartupItem& item) {
    // A checked item means a log-on entry exists; it is cleared first, with an empty command.
    if (item.checked)
        SetRunAtLogon(context.osKind, false, "");
    InstallInfo info;
    const bool haveInfo = ReadInstallInfo(info);
    const bool ok = removeInstalledFiles(context, info, haveInfo);
    // The item is unchecked and disabled only if the program's keys go, whatever happened to the
    // files.
    if (RemoveProgramKeys()) {
        item.checked = false;
        item.enabled = false;
    }
    if (isMainWindow(context)) {
        if (ok)
            showString(context, 460, kTitleDone, kIconInformation);
        else
            showString(context, 461, kTitleDefault, kIconStop);
    } else if (ok) {
        showBox(context, "Installation path (" + info.installPath + ") information is REMOVED",
                "Zentrik - Uninstall Completed", frontend::BoxIcon::Information);
    } else {
        // Without recorded values the path between the parentheses is empty.
        showBox(context,
                "Installation path (" + info.installPath +
                    ") information is unable to remove, Please remove manually",
                "Zentrik - Uninstall Error", frontend::BoxIcon::Question);
    }
    return ok ? MenuOutcome::Uninstalled : MenuOutcome::UninstallIncomplete;
}

MenuOutcome installFromMenu(const InstallContext& context, StartupItem& item,
                            const TargetDrive& drive) {
    // The install's own result is not used; success is judged by whether the install values can be
    // read back.
    InstallProgram(context, context.programPath, drive.letter, false);
    InstallInfo info;
    if (!ReadInstallInfo(info)) {
        // The program was copied but its install values were not recorded (the machine's
        // settings could not be written): nothing would find or remove it later, so what was
        // put in place is taken away again and the install is reported as failed.
        const InstallInfo written{installFolder(), fileNameOf(context.programPath), "0"};
        removeInstalledFiles(context, written, true);
        if (isMainWindow(context)) {
            showString(context, 463, kTitleDefault, kIconStop);
        } else {
            showBox(context, resources::loadString(463), "Zentrik - Install Error",
                    frontend::BoxIcon::Error);
        }
        return MenuOutcome::NotChanged;
    }
    std::string command;
    // FlagLocal is always recorded. FlagStartup is added only when the run command fits the
    // buffer.
    int flags = FlagLocal;
    if (formRunCommand(info.installPath, info.fileName, command)) {
        item.enabled = true;
        item.checked = true;
        SetStartupFlag();
        SetRunAtLogon(context.osKind, true, command);
        flags = FlagLocal | FlagStartup;
    }
    WriteInstallFlags(flags);
    // The copy onto the drive needs a selected drive, a non-empty device list, and either no zone
    // layout or a secure zone while not logged in. With failIfExists an existing copy on the drive
    // is kept, and the result is not checked.
    bool layoutAllowsCopy = drive.noLayout || (drive.secureZonePresent && !drive.loggedIn);
    if (drive.letter && !drive.deviceListEmpty && layoutAllowsCopy && !info.fileName.empty()) {
        files::copyFile(info.installPath + "\\" + info.fileName,
                        std::string(1, drive.letter) + ":\\" + info.fileName, true);
    }
    if (isMainWindow(context)) {
        showString(context, 462, kTitleDone, kIconInformation);
    } else {
        showBox(context,
                "Utility installed to location - " + info.installPath + "\\" + info.fileName,
                "Zentrik - Install Completed", frontend::BoxIcon::Information);
    }
    return MenuOutcome::Installed;
}

// The main window shows string 467. The operations window shows the error number instead, e.g.
// error 5 gives "(Error No: 5)", with an empty caption and no icon.
void showReinstallFailure(const InstallContext& context, std::uint32_t error) {
    if (isMainWindow(context)) {
        showString(context, 467, kTitleDefault, kIconStop);
        return;
    }
    char text[128];
    std::snprintf(text, sizeof text,
                  "Re-install Zentrik Failed, Zentrik is NOT UPDATED (Error No: %d)",
                  static_cast<int>(error));
    showBox(context, text, "", frontend::BoxIcon::None);
}

MenuOutcome startupOff(const InstallContext& context, StartupItem& item, int flags) {
    InstallInfo info;
    if (!ReadInstallInfo(info))
        return MenuOutcome::NotChanged;
    // The startup bit is dropped from the written flags even when the command cannot be formed and
    // the item and log-on entry stay unchanged.
    flags &= ~FlagStartup;
    std::string command;
    if (!formRunCommand(info.installPath, info.fileName, command)) {
        WriteInstallFlags(flags);
        return MenuOutcome::NotChanged;
    }
    item.checked = false;
    ClearStartupFlag();
    // The entry is removed using the command formed from the recorded values.
    SetRunAtLogon(context.osKind, false, command);
    WriteInstallFlags(flags);
    return MenuOutcome::StartupOff;
}

MenuOutcome startupOn(const InstallContext& context, StartupItem& item, const TargetDrive& drive,
                      int flags) {
    InstallInfo info;
    std::string command;
    bool formed = false;
    // "Local" set without install values counts as not installed.
    if (IsInstalledLocally() && ReadInstallInfo(info)) {
        flags |= FlagStartup;
        // The running program is copied under its own file name, and that name is then recorded.
        // An install kept under another name thus ends up pointing at the new file.
        if (IsUpdateNeeded()) {
            std::string fileName = fileNameOf(context.programPath);
            std::string target = info.installPath + "\\" + fileName;
            if (context.programPath != target) {
                // Cleared so that a failure without an error code counts as done, as in
                // InstallProgram.
                platform::setLastError(platform::ERROR_SUCCESS);
                if (!files::copyFile(context.programPath, target, false)) {
                    std::uint32_t error = platform::getLastError();
                    if (error != platform::ERROR_ALREADY_EXISTS &&
                        error != platform::ERROR_SUCCESS) {
                        showReinstallFailure(context, error);
                        return MenuOutcome::NotChanged;
                    }
                }
            }
            WriteInstallInfo(info.installPath, fileName);
            formed = formRunCommand(info.installPath, fileName, command);
        } else {
            formed = formRunCommand(info.installPath, info.fileName, command);
        }
    } else {
        // Not installed: a full install runs first. Both flag bits are then set even if the values
        // cannot be read, and the !formed path writes them so.
        InstallProgram(context, context.programPath, drive.letter, false);
        formed = ReadInstallInfo(info) && formRunCommand(info.installPath, info.fileName, command);
        flags |= FlagLocal | FlagStartup;
    }
    if (!formed) {
        WriteInstallFlags(flags);
        return MenuOutcome::NotChanged;
    }
    item.checked = true;
    SetStartupFlag();
    // The check mark, the startup flag and the log-on entry change together only once a command
    // was formed.
    SetRunAtLogon(context.osKind, true, command);
    WriteInstallFlags(flags);
    return MenuOutcome::StartupOn;
}

} // namespace

MenuOutcome RunInstallCommand(const InstallContext& context, StartupItem& item,
                              const TargetDrive& drive) {
    // The choice rests only on the local-install flag, not on whether install values can be read.
    if (IsInstalledLocally())
        return uninstall(context, item);
    return installFromMenu(context, item, drive);
}

MenuOutcome RunStartupCommand(const InstallContext& context, StartupItem& item,
                              const TargetDrive& drive) {
    // Flags are read once here. Each path writes them back, changed, through WriteInstallFlags.
    int flags = ReadInstallFlags();
    if (item.checked)
        return startupOff(context, item, flags);
    return startupOn(context, item, drive, flags);
}

} // namespace install
