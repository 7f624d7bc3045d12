#pragma once
// Shell links (".lnk" files) in the Start menu, each with a matching XDG menu entry so that the
// program shows in the desktop's application menu as it does in the Start menu.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The bytes of a shell link to a local file: the 76-byte header, then a link-information block
// with the target's local path, then the terminal block. Deterministic: no times are stored.
std::vector<std::uint8_t> buildShellLink(const std::string& targetWindowsPath);

// The local path stored in a shell link; false when the bytes are no link of this form.
bool parseShellLink(const std::vector<std::uint8_t>& bytes, std::string& targetWindowsPath);

// Writes the link file (atomically) and its menu entry. False, with the last error, when the
// link cannot be written.
bool saveShellLink(const std::string& linkWindowsPath, const std::string& targetWindowsPath);

// Deletes the link file and its menu entry; true when the link file was deleted.
bool deleteShellLink(const std::string& linkWindowsPath);

} // namespace platform
