// zentrikctl install, uninstall, startup on|off and settings: the notification menu's
// Install/Uninstall and Run On Startup entries, with the same outcomes and messages, and what
// the program has recorded about its installation.
#include <climits>
#include <iostream>
#include <unistd.h>

#include "cli/command.h"
#include "cli/invocation.h"
#include "cli/terminalfrontend.h"
#include "install/menucommands.h"
#include "install/settings.h"
#include "platform/registry.h"
#include "platform/winpath.h"
#include "shell/oskind.h"

namespace {

// The program that is installed is zentrik, which lives beside zentrikctl; --program names
// another file.
std::string programToInstall(const cli::Invocation& in) {
    if (auto given = in.option("program")) {
        // A path whose second character is ':' and third is '\' is treated as a drive-letter path,
        // for example "C:\x"; anything else is taken as a host path.
        if (given->size() >= 3 && (*given)[1] == ':' && (*given)[2] == '\\') {
            // A Windows path (C:\... or Z:\...) is taken as it stands when the file is there.
            const std::string host = platform::hostPathOf(*given);
            // hostPathOf maps the Windows path to a host file to check; an empty mapping or a
            // missing file gives an empty result, which callers read as "not found".
            return !host.empty() && ::access(host.c_str(), F_OK) == 0 ? *given : std::string();
        }
        char real[PATH_MAX];
        // A host path is made absolute with symlinks resolved before it is turned into a Windows
        // path; a file that does not exist makes realpath fail.
        if (!::realpath(given->c_str(), real))
            return {};
        return platform::windowsPathOf(real);
    }
    char self[PATH_MAX];
    // readlink does not add a terminating NUL, so one byte is held back and the string is built
    // from the returned length.
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return {};
    std::string path(self, static_cast<std::size_t>(length));
    // Keeps everything up to and including the last slash and appends "zentrik", so
    // /opt/z/bin/zentrikctl becomes /opt/z/bin/zentrik.
    path = path.substr(0, path.find_last_of('/') + 1) + "zentrik";
    return ::access(path.c_str(), F_OK) == 0 ? platform::windowsPathOf(path) : std::string();
}

// A hive with a line that cannot be read makes every settings command stop and name it.
int refusedForDamagedSettings(const cli::Invocation& in) {
    // An empty damage text means every line was read; any other text is itself the failure
    // message.
    const std::string damage = install::SettingsDamage();
    return damage.empty() ? cli::kDone : in.fail(cli::kFailed, damage);
}

install::InstallContext contextFor(frontend::FrontEnd& ui, const std::string& program) {
    install::InstallContext context;
    context.ui = &ui;
    context.osKind = shell::DetectOsKind();
    // Only the 9x kind gets the operations window variant; every other OS kind gets the main
    // window.
    context.variant = context.osKind == shell::kOs9x ? install::WindowVariant::OperationsWindow
                                                     : install::WindowVariant::MainWindow;
    context.programPath = program;
    return context;
}

// Only the four success outcomes give kDone; NotChanged and any other outcome give kFailed.
int exitCodeOf(install::MenuOutcome outcome) {
    switch (outcome) {
    case install::MenuOutcome::Installed:
    case install::MenuOutcome::Uninstalled:
    case install::MenuOutcome::StartupOn:
    case install::MenuOutcome::StartupOff:
        return cli::kDone;
    default:
        return cli::kFailed;
    }
}

int runInstallCommand(cli::Invocation& in, bool wantInstalled) {
    // --program is the only option accepted, and no positional arguments are allowed.
    if (!in.parse({"program"}) || !in.expectPositional(0))
        return cli::kBadUsage;
    if (in.json())
        return in.usage("--json is not available for " + in.command());
    // The damage check comes before any installation state is read or changed.
    if (const int rc = refusedForDamagedSettings(in); rc != cli::kDone)
        return rc;
    bool installed = install::IsInstalledLocally() != 0;
    // Asking for the state that already holds fails with a message instead of running the menu
    // command again.
    if (installed == wantInstalled)
        return in.fail(cli::kFailed, wantInstalled ? "Zentrik is installed already."
                                                   : "Zentrik is not installed.");
    std::string program = programToInstall(in);
    // Only install needs the program file; uninstall goes on with an empty path.
    if (wantInstalled && program.empty())
        return in.fail(cli::kFailed, "The program to install was not found.");
    cli::TerminalFrontEnd ui(in.yes(), std::cin, std::cout, std::cerr);
    install::InstallContext context = contextFor(ui, program);
    install::StartupItem item{install::IsStartupSet() != 0, true};
    return exitCodeOf(install::RunInstallCommand(context, item, {}));
}

int runInstall(cli::Invocation& in) {
    return runInstallCommand(in, true);
}
int runUninstall(cli::Invocation& in) {
    return runInstallCommand(in, false);
}

int runStartup(cli::Invocation& in) {
    if (!in.parse({"program"}) || !in.expectPositional(1))
        return cli::kBadUsage;
    const std::string& state = in.positional()[0];
    // Only lower-case "on" or "off" is accepted; anything else is a usage error.
    if (state != "on" && state != "off")
        return in.usage("Say on or off.");
    if (in.json())
        return in.usage("--json is not available for startup");
    if (const int rc = refusedForDamagedSettings(in); rc != cli::kDone)
        return rc;
    bool on = state == "on";
    // When the current state already matches, the command succeeds without building a front-end or
    // running the menu command.
    if ((install::IsStartupSet() != 0) == on) {
        // Already as asked: nothing to do, as write-protect does.
        std::cout << (on ? "Zentrik runs at log-on already." : "Zentrik does not run at log-on.")
                  << std::endl;
        return cli::kDone;
    }
    cli::TerminalFrontEnd ui(in.yes(), std::cin, std::cout, std::cerr);
    install::InstallContext context = contextFor(ui, programToInstall(in));
    // !on is the current state, since the check above showed it differs from the request; the item
    // carries the state before the switch.
    install::StartupItem item{!on, true};
    install::MenuOutcome outcome = install::RunStartupCommand(context, item, {});
    if (outcome == install::MenuOutcome::NotChanged)
        return in.fail(cli::kFailed, "Run at log-on was not changed.");
    std::cout << (on ? "Zentrik runs at log-on." : "Zentrik no longer runs at log-on.")
              << std::endl;
    return exitCodeOf(outcome);
}

// Reads the run-at-log-on value under the given root; the result is empty when the key cannot be
// opened or the value cannot be queried.
std::string runValue(platform::RootKey root) {
    platform::RegKey key;
    if (platform::regOpenKey(root, install::kRunKey, platform::KEY_READ, key) != 0)
        return {};
    std::uint32_t size = 0;
    std::string text;
    // The first query, with no buffer, returns the size; the second fills a buffer of that size,
    // and the text is cut at the first NUL so terminators are not kept.
    if (platform::regQueryValue(key, install::kRunValue, nullptr, nullptr, &size) == 0) {
        text.assign(size, '\0');
        platform::regQueryValue(key, install::kRunValue, nullptr, text.data(), &size);
        text = text.substr(0, text.find('\0'));
    }
    return text;
}

int runSettings(cli::Invocation& in) {
    if (!in.parse({}) || !in.expectPositional(0))
        return cli::kBadUsage;
    if (const int rc = refusedForDamagedSettings(in); rc != cli::kDone)
        return rc;
    int flags = install::ReadInstallFlags();
    install::InstallInfo info;
    bool haveInfo = install::ReadInstallInfo(info);
    std::string machineRun = runValue(platform::RootKey::LocalMachine);
    std::string userRun = runValue(platform::RootKey::CurrentUser);
    bool updateNeeded = install::IsUpdateNeeded();
    // The JSON is written by hand: strings go through jsonString, missing install info becomes
    // null, and an empty run value becomes null.
    if (in.json()) {
        std::cout << "{\"flags\":" << flags
                  << ",\"keyPresent\":" << ((flags & install::FlagKeyPresent) ? "true" : "false")
                  << ",\"local\":" << ((flags & install::FlagLocal) ? "true" : "false")
                  << ",\"startup\":" << ((flags & install::FlagStartup) ? "true" : "false")
                  << ",\"installPath\":" << (haveInfo ? cli::jsonString(info.installPath) : "null")
                  << ",\"installFileName\":" << (haveInfo ? cli::jsonString(info.fileName) : "null")
                  << ",\"version\":" << (haveInfo ? cli::jsonString(info.version) : "null")
                  << ",\"updateNeeded\":" << (updateNeeded ? "true" : "false")
                  << ",\"runAtLogon\":{\"machine\":"
                  << (machineRun.empty() ? "null" : cli::jsonString(machineRun))
                  << ",\"user\":" << (userRun.empty() ? "null" : cli::jsonString(userRun)) << "}}"
                  << std::endl;
        return cli::kDone;
    }
    // The raw flag number is printed first, followed by its three bits decoded.
    std::cout << "Install flags:  " << flags << " (key "
              << ((flags & install::FlagKeyPresent) ? "present" : "missing") << ", local "
              << ((flags & install::FlagLocal) ? "1" : "0") << ", startup "
              << ((flags & install::FlagStartup) ? "1" : "0") << ")\n";
    if (haveInfo) {
        std::cout << "Installed in:   " << info.installPath << "\n"
                  << "Program file:   " << info.fileName << "\n"
                  << "Version:        " << info.version << (updateNeeded ? " (outdated)" : "")
                  << "\n";
    } else {
        std::cout << "Installed in:   (not recorded)\n";
    }
    // The machine-wide value is shown in preference to the user's; the user value appears only
    // when the machine value is empty.
    std::cout << "Run at log-on:  "
              << (!machineRun.empty() ? machineRun + " (machine)"
                  : !userRun.empty()  ? userRun + " (user)"
                                      : std::string("no"))
              << std::endl;
    return cli::kDone;
}

// Each registration holds the command's name, its usage line, its help text and its handler.
const cli::Registration installRegistration{
    {"install", "install [--program FILE] [--yes]",
     "Installs Zentrik as the notification menu's Install does.", runInstall}};
const cli::Registration uninstallRegistration{
    {"uninstall", "uninstall", "Uninstalls Zentrik as the notification menu's Uninstall does.",
     runUninstall}};
const cli::Registration startupRegistration{
    {"startup", "startup on|off [--program FILE]",
     "Switches Run On Startup as the notification menu does.", runStartup}};
const cli::Registration settingsRegistration{
    {"settings", "settings [--json]",
     "Shows what Zentrik has recorded about its installation and run at log-on.", runSettings}};

} // namespace
