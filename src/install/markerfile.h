#pragma once
// Marker files: an empty "ZenTrik.cfg" (or "CorUSB.cfg", left by earlier versions) in a
// program's folder records that the end-user agreement was accepted there.
#include <string>

namespace install {

// True when neither marker opens for reading in the folder of `programPath`.
bool NoMarkerFile(const std::string& programPath);
// Creates the hidden, empty "ZenTrik.cfg" in the folder of `programPath`; an existing one is
// kept as it is. Errors are ignored.
void CreateMarkerFile(const std::string& programPath);

} // namespace install
