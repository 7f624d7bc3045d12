#pragma once
// Files the layer keeps for itself (hives, profiles, desktop entries) are replaced whole: a
// temporary file beside the target is written, flushed to disk and renamed over it, so a crash
// leaves either the old or the new content, never a torn one.
#include <string>
#include <sys/types.h>

namespace platform {

// Creates missing parent folders. Returns false (errno kept) on any failure; the target is then
// unchanged.
bool writeFileAtomically(const std::string& hostPath, const std::string& bytes, mode_t mode = 0644);

// Creates a host folder and its missing parents. True when it exists afterwards.
bool makeHostFolders(const std::string& hostPath);

// Reads a whole host file. False when it cannot be opened or read.
bool readHostFile(const std::string& hostPath, std::string& bytes);

} // namespace platform
