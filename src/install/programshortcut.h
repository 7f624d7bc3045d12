#pragma once
// The Start-menu shortcut of the installed program: a link in the special folder given (the
// user's Programs folder) named after the program file, its trailing '.', 'e' and 'x'
// characters removed, plus ".lnk" ("Zentrik.exe" gives "Zentrik.lnk", "Sample.exe" gives
// "Sampl.lnk"). The desktop's menu gets a matching entry.
#include <string>

namespace install {

std::string shortcutName(const std::string& fileName);
// The link's full path; "" when the special folder is unknown.
std::string shortcutPath(int folderId, const std::string& fileName);

void CreateProgramShortcut(int folderId, const std::string& installFolder,
                           const std::string& fileName);
bool DeleteProgramShortcut(int folderId, const std::string& installFolder,
                           const std::string& fileName);

} // namespace install
