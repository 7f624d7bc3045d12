/*
 * Finds a folder holding KERNEL.SYS and COMMAND.COM for making a boot disk and keeps its path in
 * the drive context. After a drive operation, the code puts files onto the drive's root: the
 * system files for a boot disk, or the program, an autorun file and the support folders after a
 * resize, format or factory reset. LocateFreeDos tries the installed copy, the CD, a prompt and
 * retry, the drive itself and then a quiet browse dialog, in that order. CopyAfterOperation reads
 * the folder it stored. Paths that could not be written go into the caller's list when one is
 * given.
 */
#include "operations/bootfiles.h"

#include <cstdio>

#include "device/discovery.h"
#include "install/markerfile.h"
#include "install/supportfolders.h"
#include "platform/fileapi.h"
#include "platform/lasterror.h"
#include "resources/strings.h"

namespace operations {

namespace {

constexpr const char* kFilesNotFound = "Zentrik - Files not Found";

bool opensForReading(const std::string& path) {
    return platform::openFile(path, platform::GENERIC_READ, platform::OPEN_EXISTING) != nullptr;
}

// Keeps a folder in the drive context's 260-character slot; a longer path is not taken, as it
// would not fit the slot whole.
bool storeFolder(device::DriveContext& drive, const std::string& folder) {
    // A 259-character folder fits with its zero; a longer one is refused and the slot keeps its
    // earlier text.
    if (folder.size() >= sizeof drive.freeDosFolder) {
        return false;
    }
    std::snprintf(drive.freeDosFolder, sizeof drive.freeDosFolder, "%s", folder.c_str());
    return true;
}

void filesNotFound(frontend::FrontEnd& ui, const std::string& text,
                   const std::string& information) {
    frontend::SystemMessage box;
    box.text = text;
    box.caption = kFilesNotFound;
    box.icon = frontend::BoxIcon::Error;
    ui.messageBox(box);
    ui.showInformation(information);
}

std::string rootFile(char letter, const std::string& name) {
    return std::string(1, letter) + ":\\" + name;
}

// Replaces X:\<name> with the FreeDOS folder's copy, whatever attributes the old one had.
bool replaceSystemFile(const std::string& folder, char letter, const char* name) {
    const std::string target = rootFile(letter, name);
    // The attributes are reset first because a copy over a read-only or hidden file fails. The
    // result is not checked, since the target may not exist yet.
    platform::setFileAttributes(target,
                                platform::FILE_ATTRIBUTE_NORMAL | platform::FILE_ATTRIBUTE_ARCHIVE);
    return platform::copyFile(folder + "\\" + name, target, false);
}

} // namespace

bool freeDosFolderValid(const std::string& folder) {
    return opensForReading(folder + "\\KERNEL.SYS") && opensForReading(folder + "\\COMMAND.COM");
}

bool FindFreeDosOnCd(device::DriveContext& drive) {
    for (char letter : device::CdRomLetters()) {
        // The first CD whose folder holds both files decides; if its path does not fit the slot,
        // the search ends with false instead of trying the next drive.
        const std::string folder = std::string(1, letter) + ":\\FreeDos";
        if (freeDosFolderValid(folder)) {
            return storeFolder(drive, folder);
        }
    }
    return false;
}

bool BrowseFreeDos(frontend::FrontEnd& ui, device::DriveContext& drive, bool quiet) {
    std::string folder;
    // Cancelling and choosing an empty path are both treated as no selection.
    if (!ui.browseForFolder("Select the FreeDos directory location", folder) || folder.empty()) {
        if (!quiet) {
            const std::string text = "Need to select a freedos path before createing a boot disk";
            filesNotFound(ui, text, text);
        }
        return false;
    }
    if (freeDosFolderValid(folder) && storeFolder(drive, folder)) {
        return true;
    }
    // `quiet` suppresses both failure messages; LocateFreeDos uses it and then shows its own
    // not-found message.
    if (!quiet) {
        filesNotFound(ui,
                      "Files(kernel.sys, command.com) required are NOT in the SELECTED PATH, "
                      "Please select again?",
                      "File required not Located");
    }
    return false;
}

bool LocateFreeDos(frontend::FrontEnd& ui, device::DriveContext& drive,
                   const install::InstallContext& context, bool licenceAccepted) {
    if (!licenceAccepted && !ui.acceptFreeDosLicence()) {
        return false;
    }
    std::string folder;
    // The two checks differ: the first accepts any listing, while FindInstalledFolder also needs a
    // file of non-zero size.
    if (install::InstalledFolderExists(install::kFreeDos) &&
        install::FindInstalledFolder(folder, install::kFreeDos) && storeFolder(drive, folder)) {
        return true;
    }
    if (install::FindFolderOnCd(folder, install::kFreeDos) && storeFolder(drive, folder)) {
        return true;
    }
    frontend::SkinnedMessage insertCd;
    insertCd.text = resources::loadString(459);
    insertCd.iconBitmap = 441;
    ui.showMessage(insertCd);
    install::WaitSeconds(2, context.clock); // more than 2 whole seconds: about 3
    if (install::FindFolderOnCd(folder, install::kFreeDos) && storeFolder(drive, folder)) {
        return true;
    }
    // The device is closed and opened again before its own drive letter is read for the folder on
    // the drive.
    device::CloseDevice(drive);
    device::OpenDevice(drive);
    const std::string onDrive = std::string(1, drive.driveLetter) + ":\\freeDos";
    // A letter of 0 is refused here, although the path text is already built.
    if (drive.driveLetter != 0 && freeDosFolderValid(onDrive) && storeFolder(drive, onDrive)) {
        return true;
    }
    if (BrowseFreeDos(ui, drive, true)) {
        return true;
    }
    frontend::SkinnedMessage notFound;
    notFound.text = resources::loadString(485);
    notFound.iconBitmap = 442;
    ui.showMessage(notFound);
    return false;
}

int CopyAfterOperation(Operation op, device::DriveContext& drive, const std::string& programPath,
                       const install::InstallContext& context,
                       std::vector<std::string>* notCopied) {
    const char letter = drive.driveLetter;
    const auto missed = [notCopied](const std::string& path) {
        if (notCopied != nullptr) {
            notCopied->push_back(path);
        }
    };
    if (op == Operation::BootDisk) {
        const std::string folder = drive.freeDosFolder;
        // COMMAND.COM is tried only after KERNEL.SYS was copied; at most one missing file is
        // recorded.
        bool copied = replaceSystemFile(folder, letter, "KERNEL.SYS");
        if (!copied) {
            missed(rootFile(letter, "KERNEL.SYS"));
        } else {
            copied = replaceSystemFile(folder, letter, "COMMAND.COM");
            if (!copied) {
                missed(rootFile(letter, "COMMAND.COM"));
            }
        }
        // A failure whose last error is ERROR_FILE_EXISTS is not fatal, and the folder copy still
        // goes ahead.
        if (!copied && platform::getLastError() != platform::ERROR_FILE_EXISTS) {
            return -1;
        }
        CopyFolderTo(folder, letter, notCopied);
        return 0;
    }
    // Every other operation copies nothing and reports success.
    if (op != Operation::Resize && op != Operation::Format && op != Operation::FactoryDefault) {
        return 0;
    }
    // Either slash ends the folder part: "C:\App\Z.exe" on drive E gives "E:\Z.exe".
    const std::size_t slash = programPath.find_last_of("\\/");
    const std::string fileName =
        slash == std::string::npos ? programPath : programPath.substr(slash + 1);
    const std::string programCopy = rootFile(letter, fileName);
    // With an empty file name no copy is tried and nothing is recorded, but the result is still
    // -1.
    const bool copied = !fileName.empty() && platform::copyFile(programPath, programCopy, false);
    if (!copied && !fileName.empty()) {
        missed(programCopy);
    }
    // A failed autorun write is recorded but does not change the returned result.
    if (!WriteAutorun(letter, fileName)) {
        missed(rootFile(letter, "Autorun.inf"));
    }
    install::CreateMarkerFile(programCopy);
    const std::string root = std::string(1, letter) + ":\\";
    // A drive letter of 0 makes findSource skip the given-drive step and go on to the removable
    // drives.
    install::CopyHelpFolder(context, programPath, root, 0, notCopied);
    install::CopyFreeDosFolder(context, programPath, root, 0, notCopied);
    return copied ? 0 : -1;
}

bool WriteAutorun(char letter, const std::string& fileName) {
    // OPEN_ALWAYS opens an existing file or creates a new one, so a previous Autorun.inf is
    // written over from its start.
    std::unique_ptr<platform::File> file =
        platform::openFile(rootFile(letter, "Autorun.inf"),
                           platform::GENERIC_READ | platform::GENERIC_WRITE, platform::OPEN_ALWAYS);
    if (!file) {
        return false;
    }
    // For "Z.exe" the text is "[autorun] \r\nicon= Z.exe,0".
    const std::string text = "[autorun] \r\nicon= " + fileName + ",0"; // no terminating zero
    std::uint32_t written = 0;
    const bool ok = file->write(text.data(), static_cast<std::uint32_t>(text.size()), &written) &&
                    written == text.size();
    // An older, longer file must not keep its tail after the new text.
    file->setEndOfFile();
    return ok;
}

// Copies the files of `source` into X:\freeDos, which is created only when the source can be
// listed. Unlike copyFlatFolder, it does not clear the read-only bit of the copies.
void CopyFolderTo(const std::string& source, char letter, std::vector<std::string>* notCopied) {
    platform::FindData entry;
    std::unique_ptr<platform::FindHandle> listing = platform::findFirstFile(source + "\\*", entry);
    if (!listing) {
        return;
    }
    const std::string target = rootFile(letter, "freeDos");
    platform::createDirectory(target);
    do {
        // The folder's own entries and its sub-folders are not copied; copy errors are ignored.
        if (entry.name == "." || entry.name == ".." ||
            (entry.attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0) {
            continue;
        }
        if (!platform::copyFile(source + "\\" + entry.name, target + "\\" + entry.name, false) &&
            notCopied != nullptr) {
            notCopied->push_back(target + "\\" + entry.name);
        }
    } while (platform::findNextFile(*listing, entry));
}

} // namespace operations
