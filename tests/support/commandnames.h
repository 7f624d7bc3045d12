#pragma once
// Short names of the drive's commands, read back from their CDBs, so tests can compare whole
// command sequences as text ("Offline TUR Online TUR").
#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

// "TUR", "R", "W", "Online", "Offline", "Flush", "Identify", "Login", "Change", "WpOn",
// "WpOff", "Layout", "Status", "Logoff", "Commit", "Prepare", "Erase"; "?" for anything else.
std::string commandName(const std::uint8_t* cdb, std::size_t length);
// The same from the CDB as the command trace writes it (lowercase hex); an unknown command is
// "?" followed by its hex.
std::string commandName(const std::string& cdbHex);

} // namespace testsupport
