// zentrikctl's drive operations, with the main window's rules: login, logoff, passwd,
// write-protect, resize, format, bootdisk, factory-reset, info and eject. Each takes the drive
// letter first, reads the zone state from the drive, asks its questions on the terminal (--yes
// takes the first button) and reads passwords without echo or, with --password-stdin, one per
// line from standard input.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <unistd.h>

#include "cli/command.h"
#include "cli/driveaccess.h"
#include "cli/hinttext.h"
#include "cli/invocation.h"
#include "cli/operationfrontend.h"
#include "device/commands.h"
#include "operations/bootfiles.h"
#include "operations/operationrequests.h"
#include "operations/operationrunner.h"
#include "operations/operationstate.h"
#include "operations/outcometexts.h"
#include "operations/secret.h"
#include "operations/zonesizing.h"
#include "platform/commandline.h"
#include "platform/drivehold.h"
#include "platform/winpath.h"

namespace {

using cli::Invocation;
using operations::OperationRequests;

// What one command needs besides the shared steps.
struct OperationCommand {
    std::set<std::string> valued; // options with a value
    std::set<std::string> flags;  // options without one
    // The passwords the run will need, as the drive's state and the options say; read after
    // the state is known and before anything is changed.
    std::function<std::deque<std::string>(const operations::OperationState&,
                                          const cli::OperationFrontEnd&)>
        passwordPrompts;
    std::function<int(Invocation&, cli::OperationFrontEnd&)> prepare; // options into the form
    // After the state is read and before any password is asked: refuses what the drive's state
    // or size rules out (kDone to go on).
    std::function<int(Invocation&, operations::OperationRunner&, const operations::OperationState&)>
        check;
    std::function<int(OperationRequests&)> request;
    // After a successful run: what was made.
    std::function<void(operations::OperationRunner&, const operations::OperationState&)> report;
    std::string freeDosFolder; // given by the user: no search for it
    // Switches the zone, writes sectors or takes the medium away: the drive is held from
    // before its probe to the end, so that what was read and asked still holds when it runs.
    bool changesDrive = true;
};

std::string lowerFirst(std::string text) {
    if (!text.empty()) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

// The program file copied onto the drive after a layout change or format: the desktop program
// beside this one.
std::string desktopProgramPath() {
    std::string self = platform::getModuleFileName();
    const std::size_t slash = self.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + "zentrik";
}

// The drive keeps 1 to 8 characters of a password; a longer one would be cut without a word.
// An empty password leaves the secure zone open to anyone, so it needs its own option: --yes
// answers questions, it does not choose a password. A current password is what the drive has
// and is only checked for its length.
std::string refusedPassword(const std::deque<std::string>& prompts,
                            const std::deque<std::string>& given, bool emptyAllowed) {
    for (std::size_t i = 0; i < prompts.size() && i < given.size(); ++i) {
        if (given[i].size() > 8) {
            return "the " + lowerFirst(prompts[i]) +
                   " is longer than 8 characters; the drive takes 1 to 8 letters and digits";
        }
        const bool current = prompts[i].rfind("Current", 0) == 0;
        const bool confirmation = prompts[i].rfind("Confirm", 0) == 0;
        if (given[i].empty() && !current && !confirmation && !emptyAllowed) {
            return "the " + lowerFirst(prompts[i]) +
                   " is empty; give --empty-password to use no password at all";
        }
    }
    return {};
}

int exitCodeOfRun(int result, const cli::OperationFrontEnd& ui) {
    if (result == operations::kNotRun) {
        // Refused by a rule or answered no: a refusal; refused entries are bad input.
        return ui.inputRefused() ? cli::kBadUsage : cli::kFailed;
    }
    return cli::exitCodeOf(result);
}

// The JSON zone state names, as `status` gives them.
const char* zoneStateKey(const operations::OperationState& state) {
    if (state.layoutUnfinished()) {
        return "unfinished";
    }
    switch (state.zone) {
    case operations::ZoneState::Blank:
        return "blank";
    case operations::ZoneState::PublicOnly:
        return "public-only";
    case operations::ZoneState::PublicLoggedOff:
        return "public";
    case operations::ZoneState::SecureLoggedIn:
        return "secure";
    default:
        return "unknown";
    }
}

// An operation's result with --json: the outcome, what the run said, and the drive's state read
// back afterwards (null when the drive does not answer).
void printJsonOutcome(const Invocation& in, char letter, int result, int code,
                      const cli::OperationFrontEnd& ui, operations::OperationRunner& runner,
                      operations::OperationState& state) {
    const char* outcome = code == cli::kDone              ? "done"
                          : code == cli::kNoResponse      ? "no-response"
                          : result == operations::kNotRun ? "refused"
                                                          : "failed";
    std::cout << "{\"command\":" << cli::jsonString(in.command())
              << ",\"letter\":" << cli::jsonString(std::string(1, letter)) << ",\"outcome\":\""
              << outcome << "\",\"exitCode\":" << code << ",\"messages\":[";
    bool first = true;
    for (const cli::TerminalFrontEnd::Said& said : ui.said()) {
        std::cout << (first ? "" : ",") << "{\"error\":" << (said.error ? "true" : "false")
                  << ",\"text\":" << cli::jsonString(said.text) << "}";
        first = false;
    }
    std::cout << "],\"state\":";
    if (code != cli::kNoResponse && runner.RefreshZoneState(operations::Operation::None) == 0 &&
        runner.IdentifySizes() == 0) {
        std::cout << "{\"zoneState\":\"" << zoneStateKey(state)
                  << "\",\"writeProtected\":" << (state.writeProtected ? "true" : "false")
                  << ",\"hint\":" << cli::hintForJson(state.storedHint) << "}";
    } else {
        std::cout << "null";
    }
    std::cout << "}" << std::endl;
}

int runOperation(Invocation& in, const OperationCommand& command) {
    std::set<std::string> flags = command.flags;
    if (command.passwordPrompts) {
        flags.insert("password-stdin");
        flags.insert("empty-password");
    }
    if (!in.parse(command.valued, flags) || !in.expectPositional(1)) {
        return cli::kBadUsage;
    }
    char letter = 0;
    if (!cli::parseLetter(in.positional()[0], letter)) {
        return in.usage("'" + in.positional()[0] +
                        "' is not a drive letter (give it as E, E: or e:)");
    }
    cli::OperationFrontEnd ui(in.yes(), std::cin, std::cout, std::cerr);
    ui.setProgressInPlace(::isatty(2) != 0);
    ui.setJson(in.json());
    if (command.prepare) {
        if (const int rc = command.prepare(in, ui); rc != cli::kDone) {
            return rc;
        }
    }
    // Taken before the drive is probed: a run in another process may have the medium off line
    // for a moment, which a probe would take for another product.
    std::optional<platform::DriveHold> hold;
    if (command.changesDrive) {
        hold.emplace(letter);
        if (!hold->held()) {
            return in.fail(cli::kFailed, operations::kDriveInUse);
        }
    }
    cli::DriveAccess access;
    if (const int rc = access.open(in, letter); rc != cli::kDone) {
        return rc;
    }
    operations::OperationState state(operations::Variant::MainWindow);
    state.devices.append(access.entry());
    operations::OperationRunner runner(access.context(), state, ui);
    // The state is read back right after the run; there is no window that needs the system to
    // have seen the medium again first.
    runner.setSettleSeconds(0);
    runner.setProgramPath(desktopProgramPath());
    install::InstallContext context = runner.installContext();
    context.programPath = desktopProgramPath();
    runner.setInstallContext(context);
    const int refreshed = runner.RefreshZoneState(operations::Operation::None);
    if (refreshed != 0) {
        return in.fail(cli::exitCodeOf(refreshed), cli::queryFailureText(refreshed, "its status"));
    }
    if (command.check) {
        if (const int rc = command.check(in, runner, state); rc != cli::kDone) {
            return rc;
        }
    }
    const std::deque<std::string> prompts =
        command.passwordPrompts ? command.passwordPrompts(state, ui) : std::deque<std::string>{};
    if (!prompts.empty()) {
        std::string error;
        auto given = cli::readPasswords(in.has("password-stdin"), prompts, error);
        if (!given) {
            return in.fail(cli::kBadUsage, error);
        }
        if (const std::string refused = refusedPassword(prompts, *given, in.has("empty-password"));
            !refused.empty()) {
            for (std::string& password : *given) {
                operations::wipe(password);
            }
            return in.fail(cli::kBadUsage, refused);
        }
        ui.emptyPasswordAccepted = in.has("empty-password");
        ui.passwords = std::move(*given);
    }
    std::snprintf(access.context().freeDosFolder, sizeof access.context().freeDosFolder, "%s",
                  command.freeDosFolder.c_str());
    OperationRequests requests(runner, access.context(), state, ui);
    const int result = command.request(requests);
    if (result == 0 && command.report && !in.json()) {
        command.report(runner, state);
    }
    const int code = exitCodeOfRun(result, ui);
    if (in.json()) {
        printJsonOutcome(in, letter, result, code, ui, runner, state);
    }
    return code;
}

// A command with no options or passwords of its own.
OperationCommand plain(std::function<int(OperationRequests&)> request) {
    OperationCommand command;
    command.request = std::move(request);
    return command;
}

// --hint TEXT in the drive's character set; without it passwd keeps the stored hint.
int hintOption(Invocation& in, cli::OperationFrontEnd& ui) {
    const std::optional<std::string> given = in.option("hint");
    ui.hintGiven = given.has_value();
    std::string refused;
    const std::optional<std::string> bytes = cli::hintForDrive(given.value_or(""), refused);
    if (!bytes) {
        return in.usage(refused);
    }
    ui.hint = *bytes;
    return cli::kDone;
}

int runLogin(Invocation& in) {
    OperationCommand command;
    command.passwordPrompts = [](const operations::OperationState&, const cli::OperationFrontEnd&) {
        return std::deque<std::string>{"Password"};
    };
    // Nothing to log in to: said before a password is asked for.
    command.check = [](Invocation& given, operations::OperationRunner&,
                       const operations::OperationState& state) {
        if (state.zone == operations::ZoneState::Blank ||
            state.zone == operations::ZoneState::PublicOnly) {
            return given.fail(cli::kFailed, "the drive has no secure zone to log in to");
        }
        return int(cli::kDone);
    };
    command.request = [](OperationRequests& r) { return r.login(); };
    return runOperation(in, command);
}

int runLogoff(Invocation& in) {
    return runOperation(in, plain([](OperationRequests& r) { return r.logoff(); }));
}

int runPasswd(Invocation& in) {
    OperationCommand command;
    command.valued = {"hint"};
    command.passwordPrompts = [](const operations::OperationState&, const cli::OperationFrontEnd&) {
        return std::deque<std::string>{"Current password", "New password", "Confirm new password"};
    };
    command.prepare = hintOption;
    command.request = [](OperationRequests& r) { return r.changePassword(); };
    return runOperation(in, command);
}

int runWriteProtect(Invocation& in) {
    // "on" or "off" follows the letter; take it off before the shared parse.
    if (!in.parse({}) || in.positional().size() != 2 ||
        (in.positional()[1] != "on" && in.positional()[1] != "off")) {
        return in.usage("say the drive letter and then on or off");
    }
    const bool on = in.positional()[1] == "on";
    Invocation single(in.command(), {in.positional()[0]}, in.json(), in.yes());
    return runOperation(single, plain([on](OperationRequests& r) {
                            return r.CheckTarget() ? r.writeProtect(on) : operations::kNotRun;
                        }));
}

int runResize(Invocation& in) {
    std::uint32_t secureMb = 0;
    OperationCommand command;
    command.valued = {"secure-mb", "hint"};
    command.prepare = [&secureMb](Invocation& given, cli::OperationFrontEnd& ui) {
        auto text = given.option("secure-mb");
        std::uint64_t value = 0;
        if (!text) {
            return given.usage("the secure zone's size is missing (--secure-mb N, 0 for none)");
        }
        if (!cli::parseNumber(*text, 0xFFFFFFFFull, value)) {
            return given.usage("'" + *text + "' is not a size in MB");
        }
        secureMb = static_cast<std::uint32_t>(value);
        ui.secureMb = secureMb;
        return hintOption(given, ui);
    };
    // A logged-off two-zone drive is logged in to first, with its own password; a secure zone
    // needs its password and the confirmation.
    command.passwordPrompts = [](const operations::OperationState& state,
                                 const cli::OperationFrontEnd& ui) {
        std::deque<std::string> prompts;
        if (!state.noLayout && state.twoZones && !state.loggedIn && !state.writeProtected) {
            prompts.push_back("Password of the secure zone now");
        }
        if (ui.secureMb != 0) {
            prompts.push_back("New secure zone password");
            prompts.push_back("Confirm the new secure zone password");
        }
        return prompts;
    };
    // The sizing rules would change some sizes (a secure zone below 16 MB made 16, a public zone
    // below 16 MB made 16 at the secure zone's cost): such a size is refused, not changed.
    command.check = [&secureMb](Invocation& given, operations::OperationRunner& runner,
                                const operations::OperationState& state) {
        const int identified = runner.IdentifySizes();
        if (identified != 0) {
            return given.fail(cli::exitCodeOf(identified),
                              cli::queryFailureText(identified, "its size"));
        }
        const std::uint32_t total = operations::megabytes(state.diskLastSector);
        const std::uint32_t least = operations::kMinimumZoneMb;
        if (secureMb == 0 ||
            (total >= 2 * least && secureMb >= least && secureMb <= total - least)) {
            return int(cli::kDone);
        }
        if (total < 2 * least) {
            return given.fail(cli::kBadUsage, "this disk of " + std::to_string(total) +
                                                  " MB holds one zone only: give --secure-mb 0");
        }
        return given.fail(cli::kBadUsage,
                          "a secure zone of " + std::to_string(secureMb) +
                              " MB does not fit this disk of " + std::to_string(total) +
                              " MB: give --secure-mb 0 (one zone) or " + std::to_string(least) +
                              " to " + std::to_string(total - least));
    };
    command.request = [&secureMb](OperationRequests& r) { return r.resize(secureMb); };
    command.report = [](operations::OperationRunner& runner,
                        const operations::OperationState& state) {
        if (runner.IdentifySizes() != 0) {
            return;
        }
        // The public zone is shown after a resize; the secure zone is the rest but for the 63
        // sectors in front of its volume.
        const std::uint64_t publicSectors = std::uint64_t{state.zoneLastSector} + 1;
        const std::uint64_t secureSectors =
            state.twoZones ? std::uint64_t{state.diskLastSector} + 1 - publicSectors : 0;
        std::cout << "Public zone: " << publicSectors / 2048
                  << " MB, secure zone: " << secureSectors / 2048 << " MB" << std::endl;
    };
    return runOperation(in, command);
}

int runFormat(Invocation& in) {
    return runOperation(in, plain([](OperationRequests& r) { return r.format(); }));
}

int runFactoryReset(Invocation& in) {
    return runOperation(in, plain([](OperationRequests& r) { return r.factoryDefault(); }));
}

int runBootDisk(Invocation& in) {
    OperationCommand command;
    command.valued = {"freedos"};
    command.prepare = [&command](Invocation& given, cli::OperationFrontEnd&) {
        std::string folder = given.option("freedos").value_or("");
        if (!folder.empty() && folder.find(':') == std::string::npos) {
            // A host path ("/srv/freedos", "./fd"): its Windows name ("Z:\srv\freedos").
            char real[PATH_MAX];
            folder = ::realpath(folder.c_str(), real) != nullptr
                         ? platform::windowsPathOf(real)
                         : given.option("freedos").value_or("");
        }
        if (!folder.empty() && !operations::freeDosFolderValid(folder)) {
            return given.usage("'" + folder + "' holds no KERNEL.SYS and COMMAND.COM");
        }
        if (folder.size() >= sizeof device::DriveContext{}.freeDosFolder) {
            return given.usage("the FreeDOS folder's path is too long");
        }
        command.freeDosFolder = folder;
        return int(cli::kDone);
    };
    command.request = [](OperationRequests& r) { return r.bootDisk(); };
    return runOperation(in, command);
}

// Names of the standard SMART attributes, as the disk health tools people use name them.
const char* smartAttributeName(unsigned id) {
    switch (id) {
    case 1:
        return "Raw_Read_Error_Rate";
    case 2:
        return "Throughput_Performance";
    case 3:
        return "Spin_Up_Time";
    case 4:
        return "Start_Stop_Count";
    case 5:
        return "Reallocated_Sector_Ct";
    case 7:
        return "Seek_Error_Rate";
    case 8:
        return "Seek_Time_Performance";
    case 9:
        return "Power_On_Hours";
    case 10:
        return "Spin_Retry_Count";
    case 11:
        return "Calibration_Retry_Count";
    case 12:
        return "Power_Cycle_Count";
    case 190:
        return "Airflow_Temperature_Cel";
    case 191:
        return "G-Sense_Error_Rate";
    case 192:
        return "Power-Off_Retract_Count";
    case 193:
        return "Load_Cycle_Count";
    case 194:
        return "Temperature_Celsius";
    case 195:
        return "Hardware_ECC_Recovered";
    case 196:
        return "Reallocated_Event_Count";
    case 197:
        return "Current_Pending_Sector";
    case 198:
        return "Offline_Uncorrectable";
    case 199:
        return "UDMA_CRC_Error_Count";
    case 200:
        return "Multi_Zone_Error_Rate";
    default:
        return nullptr;
    }
}

// info --json: the five figures of the report and the whole attribute table, by attribute id.
int printSmartJson(Invocation& in) {
    if (!in.parse({}) || !in.expectPositional(1)) {
        return cli::kBadUsage;
    }
    char letter = 0;
    if (!cli::parseLetter(in.positional()[0], letter)) {
        return in.usage("'" + in.positional()[0] +
                        "' is not a drive letter (give it as E, E: or e:)");
    }
    cli::DriveAccess access;
    if (const int rc = access.open(in, letter); rc != cli::kDone) {
        return rc;
    }
    std::uint8_t d[512] = {};
    const int result = device::SmartReadData(access.context(), d);
    if (result != 0) {
        return in.fail(cli::exitCodeOf(result),
                       cli::queryFailureText(result, "its health figures"));
    }
    const auto pair = [&](const char* name, int nominal, int worst) {
        return std::string("\"") + name + "\":{\"nominal\":" + std::to_string(nominal) +
               ",\"worst\":" + std::to_string(worst) + "}";
    };
    // The report's figures come from fixed places of the table (see driveInformationText).
    std::cout << "{\"letter\":" << cli::jsonString(std::string(1, letter)) << ",\"report\":{"
              << pair("errorRate", d[5], d[6]) << "," << pair("seekErrorRate", d[53], d[54]) << ","
              << pair("loadUnloadCount", d[113], d[114])
              << ",\"temperature\":{\"nominal\":" << int(d[125]) << ",\"lowest\":" << int(d[129])
              << ",\"highest\":" << int(d[131]) << "}," << pair("udmaErrorRate", d[173], d[174])
              << "},\"attributes\":[";
    bool first = true;
    // After the 2-byte version, 30 entries of 12 bytes: id, flags (2), current, worst, raw (6),
    // reserved; an id of 0 marks an unused entry.
    for (int n = 0; n < 30; ++n) {
        const std::uint8_t* e = d + 2 + 12 * n;
        if (e[0] == 0) {
            continue;
        }
        std::uint64_t raw = 0;
        for (int b = 5; b >= 0; --b) {
            raw = raw << 8 | e[5 + b];
        }
        const char* name = smartAttributeName(e[0]);
        std::cout << (first ? "" : ",") << "{\"id\":" << int(e[0])
                  << ",\"name\":" << (name != nullptr ? cli::jsonString(name) : "null")
                  << ",\"flags\":" << (e[1] | e[2] << 8) << ",\"current\":" << int(e[3])
                  << ",\"worst\":" << int(e[4]) << ",\"raw\":" << raw << "}";
        first = false;
    }
    std::cout << "]}" << std::endl;
    return cli::kDone;
}

int runInfo(Invocation& in) {
    if (in.json()) {
        return printSmartJson(in);
    }
    OperationCommand command;
    command.request = [](OperationRequests& r) { return r.driveInformation(); };
    command.changesDrive = false; // reads only
    return runOperation(in, command);
}

int runEject(Invocation& in) {
    OperationCommand command;
    command.request = [](OperationRequests& r) { return r.eject(); };
    return runOperation(in, command);
}

const cli::Registration bootDisk{
    {"bootdisk", "bootdisk X [--freedos DIR]",
     "Makes drive X bootable with FreeDOS (DIR: a host folder or C:\\... holding KERNEL.SYS and "
     "COMMAND.COM).",
     runBootDisk}};
const cli::Registration info{
    {"info", "info X [--json]",
     "Shows the health figures drive X reports (with --json the whole attribute table as well).",
     runInfo}};
const cli::Registration eject{
    {"eject", "eject X", "Takes drive X's medium offline so that it can be unplugged.", runEject}};
const cli::Registration login{{"login", "login X [--password-stdin] [--empty-password]",
                               "Logs in to the secure zone of drive X.", runLogin}};
const cli::Registration logoff{
    {"logoff", "logoff X", "Logs off drive X's secure zone: the public zone is shown.", runLogoff}};
const cli::Registration passwd{
    {"passwd", "passwd X [--hint TEXT] [--password-stdin] [--empty-password]",
     "Changes the secure zone's password (current, new, confirmation); the hint stays unless "
     "--hint is given (--hint \"\" clears it).",
     runPasswd}};
const cli::Registration writeProtect{{"write-protect", "write-protect X on|off",
                                      "Switches drive X's write-protection.", runWriteProtect}};
const cli::Registration resize{
    {"resize", "resize X --secure-mb N [--hint TEXT] [--password-stdin] [--empty-password]",
     "Lays drive X out anew with a secure zone of N MB (0: one public zone); erases all data.",
     runResize}};
const cli::Registration format{
    {"format", "format X", "Formats the zone drive X shows now; erases its data.", runFormat}};
const cli::Registration factoryReset{
    {"factory-reset", "factory-reset X",
     "Restores drive X's factory layout: one public zone, the secure zone erased.",
     runFactoryReset}};

} // namespace
