#pragma once
// Private profile (INI) files. A file name without a path lives in the Windows folder of the
// prefix (C:\Windows). Sections and keys match without regard to letter case.
#include <string>

namespace platform {

// The Windows folder ("C:\Windows"), created with the prefix.
std::string getWindowsDirectory();

// The integer of an entry: its leading decimal digits (after an optional sign); `fallback`
// when the file, section or entry is missing; 0 when the entry has no leading digits.
unsigned getPrivateProfileInt(const std::string& section, const std::string& key, int fallback,
                              const std::string& fileName);

// Sets an entry, creating the file and section as needed. False when it cannot be written.
bool writePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& fileName);

} // namespace platform
