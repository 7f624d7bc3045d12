/*
 * Turns a CDB into a short command name. It works from the opcode and, for vendor opcode F0h, from
 * byte 2 and then from byte 12 when byte 2 is 61h. The hex overload parses the trace's hex pairs
 * into bytes and calls the byte overload. When the name is "?", it appends the hex so unknown
 * commands stay tellable apart in a sequence.
 */
#include "support/commandnames.h"

#include <vector>

namespace testsupport {

std::string commandName(const std::uint8_t* cdb, std::size_t length) {
    if (cdb == nullptr || length == 0) {
        return "?";
    }
    switch (cdb[0]) {
    case 0x00:
        return "TUR";
    case 0x28:
        return "R";
    case 0x2A:
        return "W";
    case 0xF3:
        return "Online";
    case 0xF4:
        return "Offline";
    case 0xF0:
        break;
    default:
        return "?";
    }
    // Byte 12 is read further down, so any F0h CDB shorter than 13 bytes is "?".
    if (length < 13) {
        return "?";
    }
    // Vendor commands: byte 2 is the ATA command, or 61h for the zone and security commands,
    // whose subcommand is byte 12.
    switch (cdb[2]) {
    case 0xE7:
        return "Flush";
    case 0xEC:
        return "Identify";
    case 0x61:
        break;
    default:
        return "?";
    }
    switch (cdb[12]) {
    case 0x01:
        return "Login";
    case 0x02:
        return "Change";
    case 0x04:
        return "WpOn";
    case 0x05:
        return "WpOff";
    case 0x07:
        return "Layout";
    case 0x08:
        return "Status";
    case 0x09:
        return "Logoff";
    case 0x0B:
        return "Commit";
    case 0x0C:
        return "Prepare";
    case 0x0D:
        return "Erase";
    default:
        return "?";
    }
}

std::string commandName(const std::string& cdbHex) {
    std::vector<std::uint8_t> bytes;
    // Reads two characters at a time, so an odd last character is ignored. For example, "00a"
    // gives the single byte 00, which is "TUR".
    for (std::size_t i = 0; i + 2 <= cdbHex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(cdbHex.substr(i, 2), nullptr, 16)));
    }
    const std::string name = commandName(bytes.data(), bytes.size());
    return name == "?" ? name + cdbHex : name;
}

} // namespace testsupport
