/*
 * Locates, copies and removes the two support folders for the install and drive procedures.
 * Location tries, in order, the installed folder, the program's folder, a given drive, the
 * removable drives and the CD. The user guide also gets one prompt and a retry. Copies walk a flat
 * listing with copyFlatFolder, and removals use deleteFolderAndContents, which returns the result
 * of removing the folder itself. Which folder is meant is always given as a FolderKind, turned
 * into its folder name by folderName.
 */
#include "install/supportfolders.h"

#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "install/fileops.h"
#include "install/messages.h"
#include "install/pathtext.h"
#include "install/settings.h"
#include "platform/volumes.h"

namespace install {
namespace {

bool anyEntry(const std::string& folder) {
    std::vector<files::FindEntry> entries;
    // True when the listing succeeds; the entries themselves are not looked at.
    return files::findFiles(folder + "\\*", entries);
}

bool isFolderEntry(const files::FindEntry& entry) {
    return entry.name == "." || entry.name == ".." ||
           (entry.attributes & files::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Drive letters from C: upwards whose type is `type`.
std::vector<char> drivesOfType(unsigned type) {
    std::vector<char> letters;
    std::uint32_t mask = files::logicalDrives();
    // Bits 0 and 1 (A: and B:) are skipped. A mask of 0x14 sets bits 2 and 4, which gives C: and
    // E: when their types match.
    for (int bit = 2; bit < 26; ++bit) {
        if (!(mask & (1u << bit)))
            continue;
        char letter = static_cast<char>('A' + bit);
        if (files::driveType(std::string(1, letter) + ":\\") == type)
            letters.push_back(letter);
    }
    return letters;
}

// Finds the source of a support folder: installed folder, program folder, the given drive or
// else the removable drives, the CD. Returns false when none is found.
bool findSource(const InstallContext& context, const std::string& programPath, char letter,
                int kind, std::string& source) {
    if (FindInstalledFolder(source, kind))
        return true;
    std::string programFolder = folderOf(programPath);
    if (FolderExists(kind, programFolder)) {
        source = programFolder + "\\" + folderName(kind);
        return true;
    }
    if (letter && FindFolderOnDrive(letter, source, kind))
        return true;
    // The removable drives are tried after the given letter, so a drive passed in is searched
    // first even when it is also removable.
    for (char removable : drivesOfType(platform::DRIVE_REMOVABLE)) {
        if (FindFolderOnDrive(removable, source, kind))
            return true;
    }
    if (FindFolderOnCd(source, kind))
        return true;
    // Only the user guide gets the insert-CD message, a wait of about three seconds and one more
    // CD search.
    if (kind != kUserGuide)
        return false;
    showString(context, 459, kTitleInsertCd, kIconInformation);
    WaitSeconds(2, context.clock);
    return FindFolderOnCd(source, kind);
}

} // namespace

const char* folderName(int kind) {
    return kind == kFreeDos ? "freeDos" : "UsersGuideHTML";
}

bool FindInstalledFolder(std::string& path, int kind) {
    if (!IsInstalledLocally())
        return false;
    InstallInfo info;
    if (!ReadInstallInfo(info))
        return false;
    std::string folder = info.installPath + "\\" + folderName(kind);
    std::vector<files::FindEntry> entries;
    if (!files::findFiles(folder + "\\*", entries))
        return false;
    // Entry 0 is skipped; the folder counts as installed only when one of the other entries has a
    // non-zero low size, so a folder holding only empty files is not found.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (entries[i].sizeLow != 0) {
            path = folder;
            return true;
        }
    }
    return false;
}

bool FindFolderOnCd(std::string& path, int kind) {
    for (char letter : drivesOfType(platform::DRIVE_CDROM)) {
        // A CD counts as the product CD when the program file opens at its root. The folder is
        // then named without checking that it exists.
        if (files::opensForReading(std::string(1, letter) + ":\\Zentrik.exe")) {
            path = std::string(1, letter) + ":\\" + folderName(kind);
            return true;
        }
    }
    return false;
}

bool FindFolderOnDrive(char letter, std::string& path, int kind) {
    std::string folder = std::string(1, letter) + ":\\" + folderName(kind);
    std::vector<files::FindEntry> entries;
    // At least two entries are needed, so a folder whose listing holds only its first entry is not
    // taken.
    if (!files::findFiles(folder + "\\*", entries) || entries.size() < 2)
        return false;
    path = folder;
    return true;
}

bool InstalledFolderExists(int kind) {
    if (!IsInstalledLocally())
        return false;
    InstallInfo info;
    if (!ReadInstallInfo(info))
        return false;
    return anyEntry(info.installPath + "\\" + folderName(kind));
}

bool FolderExists(int kind, const std::string& folder) {
    return anyEntry(folder + "\\" + folderName(kind));
}

bool copyFlatFolder(const std::string& source, const std::string& destination,
                    std::vector<std::string>* notCopied) {
    std::vector<files::FindEntry> entries;
    if (!files::findFiles(source + "\\*", entries))
        return false;
    // The result is not checked; a destination that already exists is used as it is.
    files::createDirectory(destination);
    for (std::size_t i = 1; i < entries.size(); ++i) {
        std::string target = destination + "\\" + entries[i].name;
        if (files::copyFile(source + "\\" + entries[i].name, target, false))
            ClearReadOnly(target);
        else if (notCopied != nullptr && !isFolderEntry(entries[i]))
            notCopied->push_back(target); // ".." and sub-folders are no files to copy
    }
    return true;
}

bool deleteFolderAndContents(const std::string& folder, bool unlisted) {
    std::vector<files::FindEntry> entries;
    if (!files::findFiles(folder + "\\*", entries))
        return unlisted;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (entries[i].sizeLow != 0)
            files::deleteFile(folder + "\\" + entries[i].name);
    }
    // Empty files and sub-folders left by the loop make this removal fail, and that failure is
    // returned.
    return files::removeDirectory(folder);
}

void CopyImagesFolder(const std::string& source, const std::string& destination,
                      std::vector<std::string>* notCopied) {
    copyFlatFolder(source + "\\images", destination + "\\images", notCopied);
}

void RefreshHelpFolder(const std::string& sourceFolder, const std::string& destination) {
    if (destination == sourceFolder)
        return;
    // sourceFolder is joined without a separator, so it is given with its trailing backslash:
    // "D:\App\" gives "D:\App\UsersGuideHTML".
    std::string source = sourceFolder + "UsersGuideHTML";
    std::string target = destination + "\\UsersGuideHTML";
    // The images sub-folder is copied only when the guide's own folder could be listed.
    if (copyFlatFolder(source, target))
        CopyImagesFolder(source, target);
}

void RefreshFreeDosFolder(const std::string& sourceFolder, const std::string& destination) {
    if (destination == sourceFolder)
        return;
    copyFlatFolder(sourceFolder + "freeDos", destination + "\\freeDos");
}

void CopyHelpFolder(const InstallContext& context, const std::string& programPath,
                    const std::string& destinationPath, char driveLetter,
                    std::vector<std::string>* notCopied) {
    std::string source;
    if (!findSource(context, programPath, driveLetter, kUserGuide, source))
        return;
    if (destinationPath == source)
        return;
    // destinationPath is a file path or a root: for "E:\" the file name is empty, so the guide
    // goes to "E:\UsersGuideHTML".
    std::string target = folderOf(destinationPath) + "UsersGuideHTML";
    if (copyFlatFolder(source, target, notCopied))
        CopyImagesFolder(source, target, notCopied);
}

void CopyFreeDosFolder(const InstallContext& context, const std::string& programPath,
                       const std::string& destinationPath, char driveLetter,
                       std::vector<std::string>* notCopied) {
    std::string source;
    if (!findSource(context, programPath, driveLetter, kFreeDos, source))
        return;
    if (destinationPath == source)
        return;
    copyFlatFolder(source, folderOf(destinationPath) + "freeDos", notCopied);
}

bool RemoveInstalledGuide(const std::string& folder, int which) {
    // Kind 1 is the "help" layout: its sub-folder is removed first, and a missing sub-folder still
    // counts as done. The removal of "help" is what is returned.
    if (which == 1) {
        std::string help = folder + "\\help";
        deleteFolderAndContents(help + "\\VELMODRIVEUSERMANUAL_FILES", true);
        return deleteFolderAndContents(help, false);
    }
    // Without an installed guide there is nothing to remove, which counts as success.
    if (!InstalledFolderExists(kUserGuide))
        return true;
    std::string guide = folder + "\\UsersGuideHTML";
    if (!deleteFolderAndContents(guide + "\\images", true))
        return false;
    return deleteFolderAndContents(guide, false);
}

bool RemoveGuide(const std::string& folder, int which) {
    if (which == 1)
        return RemoveInstalledGuide(folder, 1);
    if (!FolderExists(kUserGuide, folder))
        return true;
    std::string guide = folder + "\\UsersGuideHTML";
    // The images folder must go first; the guide folder cannot be removed while it still holds a
    // sub-folder.
    if (!deleteFolderAndContents(guide + "\\images", true))
        return false;
    return deleteFolderAndContents(guide, false);
}

bool RemoveFreeDos(const std::string& folder, bool check) {
    // Without `check` the folder is removed whether or not the record says it is installed.
    if (check && !InstalledFolderExists(kFreeDos))
        return true;
    return deleteFolderAndContents(folder + "\\freeDos", false);
}

void ClearReadOnly(const std::string& path) {
    std::uint32_t attributes = files::getFileAttributes(path);
    // All attributes are replaced, so a hidden or system bit set on the file is cleared too.
    if (attributes == files::INVALID_FILE_ATTRIBUTES ||
        (attributes & files::FILE_ATTRIBUTE_READONLY))
        files::setFileAttributes(path,
                                 files::FILE_ATTRIBUTE_ARCHIVE | files::FILE_ATTRIBUTE_NORMAL);
}

void WaitSeconds(int seconds, const SecondsClock& clock) {
    auto now = [&clock] { return clock ? clock() : static_cast<long>(std::time(nullptr)); };
    // The difference is taken modulo 60 and made non-negative: a start at 58 and a reading of 1
    // give (1 - 58) % 60 = -57, then 3. With `seconds` at 2 the loop ends at that reading. An
    // injected clock is polled without sleeping.
    long start = now();
    // The clock is read in whole seconds; between readings the thread sleeps rather than spin.
    while (((now() - start) % 60 + 60) % 60 <= seconds) {
        if (!clock)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace install
