/*
 * Maps the two shell folder ids it knows, and the temporary folder, to fixed Windows paths on C:.
 * Before each answer it creates the prefix's standard folders through hostPathOf and
 * makeHostFolders. The Start-menu path embeds the user's name from $USER.
 */
#include "platform/specialfolders.h"

#include <cstdlib>

#include "platform/atomicwrite.h"
#include "platform/lasterror.h"
#include "platform/winpath.h"

namespace platform {
namespace {

std::string userName() {
    const char* user = std::getenv("USER");
    // An unset or empty USER falls back to "user". Backslashes, slashes and colons become
    // underscores so the name stays one path component, e.g. "a\b" gives "a_b".
    std::string name = (user && *user) ? user : "user";
    for (char& c : name) {
        if (c == '\\' || c == '/' || c == ':')
            c = '_';
    }
    return name;
}

std::string programsFolder() {
    return "C:\\Documents and Settings\\" + userName() + "\\Start Menu\\Programs";
}

} // namespace

bool prepareDriveC() {
    bool ok = true;
    for (const std::string& folder : {std::string("C:\\Program Files"), std::string("C:\\Windows"),
                                      std::string("C:\\Temp"), programsFolder()})
        ok = makeHostFolders(hostPathOf(folder)) && ok;
    return ok;
}

bool getSpecialFolderPath(int csidl, std::string& path) {
    // The result is ignored, so the path is returned even when creating the folders failed.
    prepareDriveC();
    switch (csidl) {
    case CSIDL_PROGRAMS:
        path = programsFolder();
        return true;
    case CSIDL_PROGRAM_FILES:
        path = "C:\\Program Files";
        return true;
    default:
        setLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
}

bool getTempPath(std::string& path) {
    prepareDriveC();
    path = "C:\\Temp\\";
    return true;
}

} // namespace platform
