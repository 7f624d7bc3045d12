#pragma once
// Windows paths of the prefix and host paths, both ways, for the services that keep files of
// their own on folder-backed letters (registry hives, profiles, links, programs being started).
//   C:\...   the prefix's drive_c folder; other folder-backed letters as the drive map says
//   Z:\...   the host's root folder, so that any host file has a Windows name (a program run
//            from the build tree is "Z:\home\...\zentrik")
// Lookups on lettered folders ignore letter case as Windows does: each component that does not
// exist with the case given is matched case-insensitively against the folder's entries.
#include <string>

namespace platform {

// The host path of a Windows path ("\\?\" prefixes and doubled backslashes accepted); "" when
// the letter is not backed by a host folder.
std::string hostPathOf(const std::string& windowsPath);

// The Windows path of an absolute host path: C: under the prefix's drive_c, else Z:.
std::string windowsPathOf(const std::string& hostPath);

// The canonical long form of a Windows path (what the shell's parser gives back): the file
// must exist; "." and ".." are resolved, symbolic links followed, the case of every component
// taken from the disk. "" when it does not exist.
std::string canonicalWindowsPath(const std::string& windowsPath);

} // namespace platform
