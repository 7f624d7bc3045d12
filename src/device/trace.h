#pragma once
// The command trace: with ZENTRIK_TRACE naming a file, every command handed to the transport
// appends one line to it:
//   target TAB cdb TAB direction TAB length TAB result TAB data
// target "E:" (drive letter) or "H:T:L" (ASPI address); cdb in lowercase hex; direction none,
// in or out; the data length in bytes; the transport's result (0, -1, -18); the data in
// lowercase hex (sent for out, received for in, empty for none or nothing received) when the
// length is at most 512 bytes, else "-". Passwords and hints in control blocks are written as
// "**" per byte unless ZENTRIK_TRACE_SECRETS=1.
#include <cstdint>
#include <string>

namespace device {

struct TracedCommand {
    std::string target;
    const std::uint8_t* cdb = nullptr;
    int cdbLength = 0;
    std::uint8_t direction = 0;
    const std::uint8_t* data = nullptr; // null: no data to show
    std::int32_t dataLength = 0;
    int result = 0;
};

// The line for a command, newline included.
std::string traceLine(const TracedCommand& command, bool showSecrets);

// Appends the line when tracing is on. Never fails a command: a trace file that cannot be
// written is ignored.
void traceCommand(const TracedCommand& command);

} // namespace device
