// zentrikctl doctor: which USB disks are present, which answer as a Velmo Drive, and for those
// this user cannot reach, what would let them.
#include <cstring>
#include <grp.h>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "cli/command.h"
#include "cli/invocation.h"
#include "device/discovery.h"
#include "platform/drivemap.h"
#include "platform/hostdiskinfo.h"

namespace {

// Holds everything examine learns about one disk, and both printers read it. Each check runs only
// when the one before it succeeded, so fields left at their defaults mark the checks that were
// skipped.
struct Finding {
    platform::HostDiskInfo disk;
    platform::NodeAccess access;
    char letter = 0;
    int scsiError = 0;    // SG_IO on the node: 0 answered
    int velmo = -1;       // 1 answers as a Velmo Drive, 0 does not, -1 not known (not opened)
    std::string identity; // its drive id when it does
    std::string group;    // the group the rule gives access to
};

// Prints one decimal place, in GiB from 2^30 bytes up and in MiB below that: 1610612736 bytes
// gives "1.5 GiB", 536870912 gives "512.0 MiB" and 0 gives "0.0 MiB".
std::string sizeText(std::uint64_t bytes) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(1);
    if (bytes >= (1ull << 30)) {
        out << double(bytes) / double(1ull << 30) << " GiB";
    } else {
        out << double(bytes) / double(1ull << 20) << " MiB";
    }
    return out.str();
}

// Runs the checks in order (access, then SCSI, then the Velmo probe) and stops at the first that
// fails, so a node this user cannot open is never sent a command.
Finding examine(const platform::HostDiskInfo& disk) {
    Finding f;
    f.disk = disk;
    f.access = platform::checkNodeAccess(disk.node);
    // plugdev is the desktop's group for removable disks; without it the node's own group.
    f.group = ::getgrnam("plugdev") != nullptr ? "plugdev" : f.access.group;
    // The drive map may name this node under a letter; if several real-disk entries name it, the
    // last one wins. letter stays 0 when none does.
    for (const auto& e : platform::DriveMap::entries()) {
        if (e.kind == platform::DriveKind::RealDisk && e.target == disk.node) {
            f.letter = e.letter;
        }
    }
    // In this case scsiError stays 0 and velmo stays -1. The printers tell this case apart by
    // access.readWrite, not by those fields.
    if (!f.access.readWrite) {
        return f;
    }
    f.scsiError = platform::checkScsiCommands(disk.node);
    // ProbeLetter needs a letter, so only a mapped disk that accepts SCSI commands is probed. A
    // refused SG_IO leaves velmo at -1.
    if (f.scsiError == 0 && f.letter != 0) {
        device::DriveContext drive;
        device::DeviceEntry entry;
        // A probe result of 0 means the disk answered as a Velmo Drive and filled entry; any other
        // result counts as not a Velmo Drive.
        f.velmo = device::ProbeLetter(drive, f.letter, entry) == 0 ? 1 : 0;
        if (f.velmo == 1) {
            f.identity = entry.identityText;
        }
    } else if (f.scsiError == 0) {
        f.velmo = 0; // no letter was free for it: not listed, so not probed
    }
    return f;
}

// Prints one line per disk, then one block of advice chosen by the first check that failed.
void printText(const std::vector<Finding>& findings) {
    if (findings.empty()) {
        std::cout << "No USB disk is present." << std::endl;
        return;
    }
    for (const Finding& f : findings) {
        // An empty vendor or model shows as "?"; the serial, letter and mount point are left out
        // when they are not known.
        std::cout << f.disk.node << ": " << (f.disk.vendor.empty() ? "?" : f.disk.vendor) << " "
                  << (f.disk.model.empty() ? "?" : f.disk.model) << ", " << sizeText(f.disk.bytes);
        if (!f.disk.serial.empty()) {
            std::cout << ", serial " << f.disk.serial;
        }
        if (f.letter != 0) {
            std::cout << ", drive " << f.letter << ":";
        }
        if (!f.disk.mountPoint.empty()) {
            std::cout << ", mounted at " << f.disk.mountPoint;
        }
        std::cout << "\n";
        if (!f.access.readWrite) {
            std::cout << "  Cannot be opened read-write: " << std::strerror(f.access.error)
                      << ".\n";
            // The advice needs the node's group and mode, which are reported only when the node
            // exists; a missing node gets just the error line.
            if (f.access.exists) {
                // The mode prints as four octal digits (0660 prints as 0660). std::dec and the
                // space fill are restored afterwards so that later numbers on the stream print as
                // usual.
                std::cout << "  The node belongs to group \"" << f.access.group << "\" (mode "
                          << std::oct << std::setw(4) << std::setfill('0') << f.access.mode
                          << std::dec << std::setfill(' ') << "); you are "
                          << (f.access.inGroup ? "in it."
                              : f.access.groupInAccount
                                  ? "in it in your account but not in this session: log out "
                                    "and in again."
                                  : "not in it.")
                          << "\n";
                // The rule grants f.group, which is plugdev when the host has that group; the line
                // above shows the node's current group instead.
                const platform::UdevRule rule = platform::udevRuleFor(f.disk, f.group);
                std::cout << "  To give the user at the desktop access to this drive, put this "
                             "rule in "
                          << rule.fileName << ":\n    " << rule.line << "\n  and apply it:\n";
                for (const std::string& c : rule.commands) {
                    std::cout << "    " << c << "\n";
                }
                std::cout << "  Then unplug the drive and plug it in again.\n";
            }
            // The SCSI and Velmo lines are skipped because examine did not run those checks.
            continue;
        }
        if (f.scsiError != 0) {
            std::cout << "  Opens, but the system refuses SCSI commands on it (SG_IO: "
                      << std::strerror(f.scsiError)
                      << "). The drive must be reached as a SCSI disk (usb-storage or uas).\n";
            continue;
        }
        // Here scsiError is 0, so examine set velmo to 1 or 0. A value of 0 also covers a disk
        // with no letter, which was never probed.
        if (f.velmo == 1) {
            std::cout << "  A Velmo Drive (" << f.identity << "); it can be used.\n";
        } else {
            std::cout << "  Answers, but not as a Velmo Drive.\n";
        }
    }
    std::cout << std::flush;
}

// Writes the same findings as one JSON object, {"disks":[...]}, even when there are none; a key is
// written only for a check that ran.
void printJson(const std::vector<Finding>& findings) {
    std::cout << "{\"disks\":[";
    bool first = true;
    for (const Finding& f : findings) {
        // first puts ",\n " before every object except the first.
        std::cout << (first ? "" : ",\n ") << "{\"node\":" << cli::jsonString(f.disk.node)
                  << ",\"vendor\":" << cli::jsonString(f.disk.vendor)
                  << ",\"model\":" << cli::jsonString(f.disk.model)
                  << ",\"serial\":" << cli::jsonString(f.disk.serial)
                  << ",\"bytes\":" << f.disk.bytes
                  << ",\"mountPoint\":" << cli::jsonString(f.disk.mountPoint) << ",\"letter\":"
                  << (f.letter ? cli::jsonString(std::string(1, f.letter)) : "null")
                  << ",\"readWrite\":" << (f.access.readWrite ? "true" : "false")
                  << ",\"group\":" << cli::jsonString(f.access.group)
                  << ",\"inGroup\":" << (f.access.inGroup ? "true" : "false");
        // A node that could not be opened carries the error text; an opened node carries whether
        // SCSI commands were accepted.
        if (!f.access.readWrite) {
            std::cout << ",\"error\":" << cli::jsonString(std::strerror(f.access.error));
        } else {
            std::cout << ",\"scsi\":" << (f.scsiError == 0 ? "true" : "false");
        }
        // A velmo of -1 (not probed because access or SCSI failed) becomes null.
        std::cout << ",\"velmo\":" << (f.velmo < 0 ? "null" : f.velmo ? "true" : "false");
        if (f.velmo == 1) {
            std::cout << ",\"identity\":" << cli::jsonString(f.identity);
        }
        // The rule object is written under the same condition as the advice in the text output.
        if (!f.access.readWrite && f.access.exists) {
            const platform::UdevRule rule = platform::udevRuleFor(f.disk, f.group);
            std::cout << ",\"rule\":{\"file\":" << cli::jsonString(rule.fileName)
                      << ",\"line\":" << cli::jsonString(rule.line) << ",\"commands\":[";
            for (std::size_t i = 0; i < rule.commands.size(); ++i) {
                std::cout << (i ? "," : "") << cli::jsonString(rule.commands[i]);
            }
            std::cout << "]}";
        }
        std::cout << "}";
        first = false;
    }
    std::cout << "]}" << std::endl;
}

// Takes no options and no further words. Once the report is printed it returns kDone, because
// absent or unreachable disks are findings, not failures of the command.
int runDoctor(cli::Invocation& in) {
    if (!in.parse({}) || !in.expectPositional(0)) {
        return cli::kBadUsage;
    }
    std::vector<Finding> findings;
    for (const platform::HostDiskInfo& disk : platform::describeHostDisks()) {
        findings.push_back(examine(disk));
    }
    if (in.json()) {
        printJson(findings);
    } else {
        printText(findings);
    }
    return cli::kDone;
}

// Registers doctor during static initialisation through Registration's constructor.
const cli::Registration registration{
    {"doctor", "doctor [--json]",
     "Shows the USB disks present, which are Velmo drives, and what to do when one cannot be "
     "reached.",
     runDoctor}};

} // namespace
