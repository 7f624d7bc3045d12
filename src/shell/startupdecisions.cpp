/*
 * These start-up decisions run before any window exists. They cover the agreement and its marker
 * file, and a relaunch of a copy from the temporary folder when the program runs from its install
 * folder or a removable drive. They also cover the first-run install question and its flags, the
 * update of a locally installed program, and the copying of the guide and FreeDOS folders after a
 * relaunch. RelaunchFromTemp builds its command with relaunchCommand, releases the instance guard
 * before starting the copy, and posts quit through the context once it has started.
 * RunStartupDecisions then returns End and the caller stops.
 */
#include "shell/startupdecisions.h"

#include "install/fileops.h"
#include "install/installer.h"
#include "install/markerfile.h"
#include "install/messages.h"
#include "install/pathtext.h"
#include "install/settings.h"
#include "install/supportfolders.h"
#include "platform/lasterror.h"
#include "platform/process.h"
#include "platform/specialfolders.h"
#include "platform/volumes.h"
#include "platform/winpath.h"
#include "resources/eula.h"

namespace shell {

using install::InstallContext;

void SecondInstanceNotice(const InstallContext& context) {
    if (install::IsUpdateNeeded())
        install::showString(context, 464, install::kTitleDefault, install::kIconStop);
}

// Drive C gives the install form, for example "...\x.exe" -L -S /install /silent. Any other
// letter, such as E, gives "...\x.exe" -L -S /removeE.
std::string relaunchCommand(const std::string& copiedProgram, char drive, bool silent) {
    if (drive == 'C')
        return "\"" + copiedProgram + "\" -L -S /install" + (silent ? " /silent" : "");
    return "\"" + copiedProgram + "\" -L -S /remove" + std::string(1, drive);
}

bool RelaunchFromTemp(const InstallContext& context, char drive, const std::string& exePath,
                      bool silent, std::string* startedCommand) {
    std::string temp;
    if (!platform::getTempPath(temp))
        return false;
    // Quotes and trailing spaces are stripped before the path is made canonical. An empty result
    // gives up.
    temp = install::trimLeft(temp, "\"");
    temp = install::trimRight(temp, " \"");
    temp = platform::canonicalWindowsPath(temp);
    if (temp.empty())
        return false;
    std::string copy = temp + "\\" + install::fileNameOf(exePath);
    // Cleared first so that, after a failed copy, only an error other than "already exists" or
    // none stops the relaunch. A copy already in the temporary folder is run as it is.
    platform::setLastError(platform::ERROR_SUCCESS);
    if (!install::files::copyFile(exePath, copy, false)) {
        std::uint32_t error = platform::getLastError();
        if (error != platform::ERROR_ALREADY_EXISTS && error != platform::ERROR_SUCCESS) {
            if (!silent)
                install::showString(context, 517, install::kTitleDefault, install::kIconStop);
            return false;
        }
    }
    std::string command = relaunchCommand(copy, drive, silent);
    if (!install::fitsBuffer(command))
        return false;
    if (context.releaseInstanceGuard)
        context.releaseInstanceGuard();
    if (!platform::createProcess(command, temp)) {
        // The failure message is shown for removable drives only; the install relaunch fails
        // without one.
        if (drive != 'C')
            install::showString(context, 513, install::kTitleDefault, install::kIconStop);
        return false;
    }
    if (startedCommand)
        *startedCommand = command;
    if (context.postQuit)
        context.postQuit();
    return true;
}

Decision RunStartupDecisions(const InstallContext& context, const StartupValues& values) {
    const std::string& exePath = values.exePath;
    // The agreement is asked only when the marker file is missing and this is not a relaunched
    // copy. Declining it, or having no ui, ends start-up.
    if (install::NoMarkerFile(exePath) && !values.relaunched) {
        frontend::SkinnedMessage agreement;
        agreement.text = resources::agreementText();
        agreement.agreement = true;
        agreement.singleButton = false;
        if (!context.ui || context.ui->showMessage(agreement) != frontend::IDOK)
            return Decision::End;
        install::CreateMarkerFile(exePath);
    }
    // If the relaunch fails, start-up falls through to the later checks.
    if (install::IsRunningFromInstallFolder(exePath) &&
        RelaunchFromTemp(context, 'C', exePath, values.silent))
        return Decision::End;
    if (!exePath.empty()) {
        std::string root = "C:\\";
        // Builds the root of the program's own drive, for example "E:\" for a path beginning with
        // E.
        root[0] = exePath[0];
        if (install::files::driveType(root) == platform::DRIVE_REMOVABLE &&
            RelaunchFromTemp(context, exePath[0], exePath, values.silent))
            return Decision::End;
    }
    int flags = install::ReadInstallFlags();
    // Zero means the install question has not been answered. Accepting writes one of two flag
    // values, depending on whether the logon command could be formed, and then installs; a
    // completed install ends start-up. Declining writes a nonzero value, so this branch is skipped
    // while it stays stored.
    if (flags == 0) {
        std::string folder = install::installFolder();
        bool accepted = install::showString(context, 458, install::kTitleQuestion,
                                            install::kIconInformation, false) == frontend::IDOK;
        if (accepted) {
            std::string command;
            if (install::formRunCommand(folder, install::fileNameOf(exePath), command)) {
                install::SetRunAtLogon(context.osKind, true, command);
                install::WriteInstallFlags(7);
            } else {
                install::WriteInstallFlags(3);
            }
            if (install::InstallProgram(context, exePath, values.sourceDrive, true))
                return Decision::End;
        } else {
            install::WriteInstallFlags(1);
        }
    } else if (flags & install::FlagLocal) {
        install::UpdateInstalledProgram(context, exePath, values.sourceDrive, values.quietUpdate);
    }
    // After a relaunch from a source drive, each folder is copied into the program's folder only
    // when no installed copy exists and that drive has one.
    if (values.relaunched && values.sourceDrive) {
        std::string drive = std::string(1, values.sourceDrive) + ":";
        if (!install::InstalledFolderExists(install::kUserGuide) &&
            install::FolderExists(install::kUserGuide, drive))
            install::CopyHelpFolder(context, exePath, install::folderOf(exePath),
                                    values.sourceDrive);
        if (!install::InstalledFolderExists(install::kFreeDos) &&
            install::FolderExists(install::kFreeDos, drive))
            install::CopyFreeDosFolder(context, exePath, install::folderOf(exePath),
                                       values.sourceDrive);
    }
    return Decision::Continue;
}

} // namespace shell
