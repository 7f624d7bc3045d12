/*
 * Installs the running program into a folder under Program Files, or refreshes a copy already
 * installed there. InstallProgram creates the folder and copies the program unless it already runs
 * from there. It then records the install values, adds a Programs shortcut, leaves the marker file
 * and copies the support folders. With `relaunch` it also starts the installed copy and ends this
 * one. UpdateInstalledProgram copies the program over the recorded installed file, rewrites the
 * values and the run-at-log-on command, and outside quiet mode replaces the guide and support
 * folders. Each copy is judged by the last error, so callers clear it just before copying.
 */
#include "install/installer.h"

#include "install/fileops.h"
#include "install/markerfile.h"
#include "install/messages.h"
#include "install/pathtext.h"
#include "install/programshortcut.h"
#include "install/settings.h"
#include "install/supportfolders.h"
#include "platform/lasterror.h"
#include "platform/process.h"
#include "platform/specialfolders.h"

namespace install {
namespace {

// A copy that "fails" with ERROR_ALREADY_EXISTS or without an error code counts as done.
bool harmlessCopyFailure() {
    // The value is read right after a failed copy, and every caller clears it to ERROR_SUCCESS
    // first, so a copy that fails without setting an error counts as done.
    std::uint32_t error = platform::getLastError();
    return error == platform::ERROR_ALREADY_EXISTS || error == platform::ERROR_SUCCESS;
}

} // namespace

std::string installFolder() {
    std::string folder;
    // If the shell gives no Program Files path, the result is whatever the call left in `folder`,
    // without the install folder name.
    if (!platform::getSpecialFolderPath(platform::CSIDL_PROGRAM_FILES, folder))
        return folder;
    return folder + "\\" + kInstallFolderName;
}

bool InstallProgram(const InstallContext& context, const std::string& programPath, char driveLetter,
                    bool relaunch) {
    std::string folder = installFolder();
    // An existing folder is fine, so a reinstall goes on. Any other failure, such as a missing
    // parent (ERROR_PATH_NOT_FOUND), shows message 465 and stops.
    if (!files::createDirectory(folder) &&
        platform::getLastError() != platform::ERROR_ALREADY_EXISTS) {
        showString(context, 465, kTitleDefault, kIconStop);
        return false;
    }
    std::string fileName = fileNameOf(programPath);
    std::string target = folder + "\\" + fileName;
    // A program already running from the install folder is not copied, since copying a file onto
    // itself fails with a sharing violation.
    if (programPath != target) {
        // A read-only target would block the overwrite. It is cleared again after the copy because
        // the copy keeps the source's attributes.
        ClearReadOnly(target);
        platform::setLastError(platform::ERROR_SUCCESS);
        if (!files::copyFile(programPath, target, false)) {
            // A harmless failure returns at once, so the values, shortcut, marker, support folders
            // and relaunch are all skipped.
            if (harmlessCopyFailure())
                return true;
            showString(context, 463, kTitleDefault, kIconStop);
            return false;
        }
    }
    ClearReadOnly(target);
    WriteInstallInfo(folder, fileName);
    CreateProgramShortcut(platform::CSIDL_PROGRAMS, folder, fileName);
    CreateMarkerFile(target);
    CopyHelpFolder(context, programPath, target, driveLetter);
    CopyFreeDosFolder(context, programPath, target, driveLetter);
    if (relaunch) {
        std::string command = "\"" + target + "\" -L -S /install";
        // A command too long for the buffer starts nothing, yet the install still counts as done
        // and this program keeps running.
        if (!fitsBuffer(command))
            return true;
        // The guard is released before the start so the new copy sees itself as the first
        // instance. It stays released even if the start fails.
        if (context.releaseInstanceGuard)
            context.releaseInstanceGuard();
        if (!platform::createProcess(command, kInstalledWorkingFolder)) {
            showBox(context, "Cannot Start Application.", "Zentrik", frontend::BoxIcon::Error);
            return false;
        }
        // The quit is only requested once the installed copy has started.
        if (context.postQuit)
            context.postQuit();
    }
    return true;
}

void UpdateInstalledProgram(const InstallContext& context, const std::string& programPath,
                            char driveLetter, bool quiet) {
    InstallInfo info;
    // Nothing happens without recorded install values or when no update is needed.
    if (!ReadInstallInfo(info) || !IsUpdateNeeded())
        return;
    // Only the first button goes on. With no front-end the answer is IDCANCEL, so the update is
    // dropped.
    if (!quiet && showString(context, 466, 0, kIconQuestion, false) != frontend::IDOK)
        return;
    std::string fileName = fileNameOf(programPath);
    std::string target = info.installPath + "\\" + fileName;
    ClearReadOnly(target);
    // Quiet mode copies nothing and only rewrites the recorded values and the log-on command.
    if (!quiet) {
        platform::setLastError(platform::ERROR_SUCCESS);
        if (!files::copyFile(programPath, target, false)) {
            // A real copy failure falls back to a full install into the default folder without
            // relaunch. Either way, the values and log-on command are left as they were.
            if (!harmlessCopyFailure())
                InstallProgram(context, programPath, driveLetter, false);
            return;
        }
        ClearReadOnly(target);
    }
    if (fitsBuffer(info.installPath))
        WriteInstallInfo(info.installPath, fileName);
    std::string command;
    // If the command does not fit, the log-on entry keeps its old command.
    if (!formRunCommand(info.installPath, fileName, command))
        return;
    SetRunAtLogon(context.osKind, true, command);
    if (quiet)
        return;
    // folderOf keeps the trailing separator, e.g. "E:\tools\app.exe" gives "E:\tools\".
    std::string programFolder = folderOf(programPath);
    // The guide is only replaced when the program's own folder has one. Both installed variants (1
    // and 0) are removed before the refresh.
    if (FolderExists(kUserGuide, programFolder)) {
        RemoveInstalledGuide(info.installPath, 1);
        RemoveInstalledGuide(info.installPath, 0);
        RefreshHelpFolder(programFolder, info.installPath);
    }
    if (FolderExists(kFreeDos, programFolder)) {
        RemoveFreeDos(info.installPath, true);
        RefreshFreeDosFolder(programFolder, info.installPath);
    }
}

} // namespace install
