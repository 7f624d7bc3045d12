#pragma once
// The shell's special folders and the temporary folder, as Windows paths on drive C: of the
// prefix. The prefix's standard folders are created on first use, as an installed system has
// them.
#include <string>

namespace platform {

inline constexpr int CSIDL_PROGRAMS = 2;       // the user's Start-menu "Programs" folder
inline constexpr int CSIDL_PROGRAM_FILES = 38; // "C:\Program Files"

// The folder's Windows path without a trailing backslash; false for an unknown id.
bool getSpecialFolderPath(int csidl, std::string& path);

// The temporary folder ("C:\Temp\"), with its trailing backslash as Windows gives it.
bool getTempPath(std::string& path);

// Creates drive_c with "Program Files", "Windows", "Temp" and the Start-menu folder when
// missing. True when they exist afterwards.
bool prepareDriveC();

} // namespace platform
