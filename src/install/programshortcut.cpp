/*
 * Builds the path of a Start-menu link from a special-folder id and the program's file name, then
 * creates or deletes that link through the platform's shell-link calls. Both operations go through
 * shortcutPath, so an unknown special folder makes creation do nothing and deletion report false.
 */
#include "install/programshortcut.h"

#include "install/pathtext.h"
#include "platform/shelllink.h"
#include "platform/specialfolders.h"

namespace install {

std::string shortcutName(const std::string& fileName) {
    return trimRight(fileName, ".exe") + ".lnk";
}

std::string shortcutPath(int folderId, const std::string& fileName) {
    std::string folder;
    if (!platform::getSpecialFolderPath(folderId, folder))
        return {};
    return folder + "\\" + shortcutName(fileName);
}

void CreateProgramShortcut(int folderId, const std::string& installFolder,
                           const std::string& fileName) {
    std::string link = shortcutPath(folderId, fileName);
    if (link.empty())
        return;
    platform::saveShellLink(link, installFolder + "\\" + fileName);
}

bool DeleteProgramShortcut(int folderId, const std::string&, const std::string& fileName) {
    std::string link = shortcutPath(folderId, fileName);
    // The delete is tried only when the link path could be formed.
    return !link.empty() && platform::deleteShellLink(link);
}

} // namespace install
