// zentrikctl status X: the drive's zone state, write-protect, hint and sizes.
#include <algorithm>
#include <iostream>

#include "cli/command.h"
#include "cli/driveaccess.h"
#include "cli/hinttext.h"
#include "cli/invocation.h"
#include "device/commands.h"
#include "operations/operationstate.h"

namespace {

// Pairs the JSON value with the text shown on the terminal; the blank state has empty text because
// the terminal output replaces it with its own line.
struct ZoneState {
    const char* key;  // the JSON value
    const char* text; // as the windows name it
};

// In the order the windows check: blank, public zone only, secure zone, public zone.
ZoneState zoneStateOf(const device::StatusBlock& s) {
    // A status block made only of zero bytes counts as blank, whatever its decoded fields say.
    const bool allZero =
        std::all_of(std::begin(s.raw), std::end(s.raw), [](auto b) { return b == 0; });
    if (allZero || s.zoneCount == 0) {
        return {"blank", ""};
    }
    if (s.zoneCount == 1 && s.securePresent == 0) {
        return {"public-only", "Public Zone Only"};
    }
    // The checks run in order and the first match wins: a secure zone that is present and unlocked
    // is "secure", and a present but locked one falls through to "public".
    if (s.securePresent != 0 && s.locked == 0) {
        return {"secure", "Secure Zone"};
    }
    if (s.securePresent != 0) {
        return {"public", "Public Zone"};
    }
    // Reached only when there are two or more zones and no secure zone.
    return {"unknown", ""};
}

int runStatus(cli::Invocation& in) {
    if (!in.parse({}) || !in.expectPositional(1)) {
        return cli::kBadUsage;
    }
    char letter = 0;
    if (!cli::parseLetter(in.positional()[0], letter)) {
        return in.usage("'" + in.positional()[0] +
                        "' is not a drive letter (give it as E, E: or e:)");
    }
    cli::DriveAccess access;
    if (int rc = access.open(in, letter); rc != cli::kDone) {
        return rc;
    }
    device::StatusBlock status;
    // A nonzero result is turned into both the exit code and the message naming what could not be
    // read.
    int result = device::ReadStatus(access.context(), status);
    if (result != 0) {
        return in.fail(cli::exitCodeOf(result), cli::queryFailureText(result, "its status"));
    }
    // A block that fails its CRC is refused before anything decoded from it is shown.
    if (!status.crcValid) {
        return in.fail(cli::kFailed,
                       "the drive's status block is damaged (its CRC does not match)");
    }
    std::uint32_t diskLast = 0, zoneLast = 0;
    result = device::IdentifyDevice(access.context(), diskLast, zoneLast);
    if (result != 0) {
        return in.fail(cli::exitCodeOf(result), cli::queryFailureText(result, "its size"));
    }
    ZoneState state = zoneStateOf(status);
    operations::OperationState known;
    // The operation state is filled from the status block and sizes only to ask whether the layout
    // is unfinished; when it is, that state replaces the zone state in both outputs.
    known.applyStatus(status);
    known.diskLastSector = diskLast;
    known.zoneLastSector = zoneLast;
    const bool unfinished = known.layoutUnfinished();
    if (unfinished) {
        state = {"unfinished", "Unfinished layout: a resize or factory default did not end; run "
                               "resize or factory-reset to finish it"};
    }
    const bool protectedOn = status.writeProtect != 0;
    const std::string hint = status.hint;
    if (in.json()) {
        std::cout << "{\"letter\":" << cli::jsonString(std::string(1, letter))
                  << ",\"zoneState\":" << cli::jsonString(state.key)
                  << ",\"writeProtected\":" << (protectedOn ? "true" : "false")
                  << ",\"hint\":" << cli::hintForJson(hint)
                  << ",\"zoneCount\":" << unsigned(status.zoneCount)
                  << ",\"securePresent\":" << (status.securePresent ? "true" : "false")
                  << ",\"locked\":" << (status.locked ? "true" : "false")
                  << ",\"diskLastSector\":" << diskLast << ",\"zoneLastSector\":" << zoneLast << "}"
                  << std::endl;
        return cli::kDone;
    }
    // Sizes are shown as 2048 sectors to one MB, rounded down by integer division: last sector
    // 4194303 prints 2047 MB.
    std::cout << device::DeviceLine(access.entry()) << "\n"
              << "Zone:           "
              << (std::string(state.key) == "blank" ? "(blank: the drive holds no zone information)"
                                                    : state.text)
              << "\n"
              << "Write-protect:  " << (protectedOn ? "Write-Protect ON" : "Write-Protect OFF")
              << "\n"
              << "Hint:           " << cli::hintForTerminal(hint) << "\n"
              << "Zone count:     " << unsigned(status.zoneCount)
              << (status.securePresent
                      ? (status.locked ? " (secure zone locked)" : " (secure zone open)")
                      : "")
              << "\n"
              << "Disk:           last sector " << diskLast << ", " << diskLast / 2048 << " MB\n"
              << "Zone shown:     last sector " << zoneLast << ", " << zoneLast / 2048 << " MB"
              << std::endl;
    return cli::kDone;
}

const cli::Registration registration{
    {"status", "status X [--json]",
     "Shows the zone state, write-protect, hint and sizes of drive X.", runStatus}};

} // namespace
