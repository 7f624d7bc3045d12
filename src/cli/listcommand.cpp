// zentrikctl list: the drives discovery finds, as the program's device box shows them.
#include <iostream>

#include "cli/command.h"
#include "cli/invocation.h"
#include "device/discovery.h"
#include "device/nodrivehint.h"

namespace {

// The empty option set makes any "--name" word a usage error; --json reaches this function already
// separated out by main.
int runList(cli::Invocation& in) {
    if (!in.parse({}) || !in.expectPositional(0)) {
        return cli::kBadUsage;
    }
    device::DriveContext drive;
    device::DeviceList list;
    device::DiscoverDevices(drive, list);
    if (in.json()) {
        std::cout << "[";
        // Each object carries the same line that text mode prints. An empty list prints "[]".
        for (int i = 0; i < list.count; ++i) {
            const device::DeviceEntry& e = list.entries[static_cast<std::size_t>(i)];
            std::cout << (i ? ",\n " : "")
                      << "{\"letter\":" << cli::jsonString(std::string(1, e.driveLetter))
                      << ",\"identity\":" << cli::jsonString(e.identityText)
                      << ",\"line\":" << cli::jsonString(device::DeviceLine(e)) << "}";
        }
        std::cout << "]" << std::endl;
        return cli::kDone;
    }
    // Finding nothing is not an error: the exit code is still kDone.
    if (list.count == 0) {
        std::cout << "No Velmo Hard Drive found." << std::endl;
        // A disk this user cannot open may well be one: say where to look.
        if (const std::string hint = device::NoDriveHint(); !hint.empty()) {
            std::cout << hint << std::endl;
        }
    }
    for (int i = 0; i < list.count; ++i) {
        std::cout << device::DeviceLine(list.entries[static_cast<std::size_t>(i)]) << "\n";
    }
    std::cout << std::flush;
    return cli::kDone;
}

// A namespace-scope object, built at static initialisation, carrying the name, usage line, summary
// and runner of "list".
const cli::Registration registration{
    {"list", "list [--json]", "Lists the Velmo drives found, one line each.", runList}};

} // namespace
