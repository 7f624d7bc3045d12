#pragma once
// The two support folders that live next to the program: the HTML user guide
// "UsersGuideHTML" (its files and a sub-folder "images") and the FreeDOS system files
// "freeDos" (flat). They are searched for on the installed folder, the program's folder,
// removable drives and the product CD, copied next to a program, and removed again.
//
// Walks list "<folder>\*" and skip the first entry, which is the folder's own "."; copies go
// file by file, overwriting, and clear the read-only bit of each copy; removals delete every
// entry whose size is not zero, so empty files and sub-folders stay and keep their folder.
// Nothing here reports a failure, except the one insert-CD message of the user-guide search;
// the copies put the paths of the files they could not write into `notCopied` when given.
#include <string>
#include <vector>

#include "install/installcontext.h"

namespace install {

enum FolderKind { kFreeDos = 1, kUserGuide = 2 };

const char* folderName(int kind);

bool FindInstalledFolder(std::string& path, int kind);
bool FindFolderOnCd(std::string& path, int kind);
bool FindFolderOnDrive(char letter, std::string& path, int kind);
bool InstalledFolderExists(int kind);
bool FolderExists(int kind, const std::string& folder);

void CopyHelpFolder(const InstallContext& context, const std::string& programPath,
                    const std::string& destinationPath, char driveLetter,
                    std::vector<std::string>* notCopied = nullptr);
void CopyFreeDosFolder(const InstallContext& context, const std::string& programPath,
                       const std::string& destinationPath, char driveLetter,
                       std::vector<std::string>* notCopied = nullptr);
void RefreshHelpFolder(const std::string& sourceFolder, const std::string& destination);
void RefreshFreeDosFolder(const std::string& sourceFolder, const std::string& destination);
void CopyImagesFolder(const std::string& source, const std::string& destination,
                      std::vector<std::string>* notCopied = nullptr);

bool RemoveInstalledGuide(const std::string& folder, int which);
bool RemoveGuide(const std::string& folder, int which);
bool RemoveFreeDos(const std::string& folder, bool check);

// Sets the attributes to archive and normal when the file is read-only or its attributes
// cannot be read.
void ClearReadOnly(const std::string& path);

// Waits until more than `seconds` whole seconds of the clock have passed (counted modulo 60).
void WaitSeconds(int seconds, const SecondsClock& clock = {});

// Copies every entry of the walk of `source` into `destination` (created when missing).
// False when the source cannot be listed; nothing is created then.
bool copyFlatFolder(const std::string& source, const std::string& destination,
                    std::vector<std::string>* notCopied = nullptr);

// Deletes every entry of the folder whose size is not zero, then the folder. `unlisted` is the
// result when the folder cannot be listed at all.
bool deleteFolderAndContents(const std::string& folder, bool unlisted);

} // namespace install
