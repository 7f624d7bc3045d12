/*
 * Checks for and creates the marker files beside a program; the folder text already ends in a
 * separator, so names are appended directly.
 */
#include "install/markerfile.h"

#include "install/fileops.h"
#include "install/pathtext.h"

namespace install {

bool NoMarkerFile(const std::string& programPath) {
    std::string folder = folderOf(programPath);
    return !files::opensForReading(folder + "CorUSB.cfg") &&
           !files::opensForReading(folder + "ZenTrik.cfg");
}

void CreateMarkerFile(const std::string& programPath) {
    files::openAlways("\\\\?\\" + folderOf(programPath) + "ZenTrik.cfg",
                      files::FILE_ATTRIBUTE_HIDDEN);
}

} // namespace install
