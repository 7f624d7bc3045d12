// zentrikctl: the drive operations from the command line, for scripts and for people without a
// desktop. The commands register themselves (command.h); this file only finds and runs one.
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/invocation.h"
#include "install/settings.h"
#include "platform/drivemap.h"
#include "platform/standardstreams.h"

namespace {

void printUsage(std::ostream& out) {
    out << "Usage: zentrikctl [--json] [--yes] COMMAND ...\n\nCommands:\n";
    for (const cli::Command& c : cli::Registry::all()) {
        std::string usage = c.usage;
        std::string indented;
        for (char ch : usage) {
            indented += ch;
            if (ch == '\n') {
                indented += "  ";
            }
        }
        out << "  " << indented << "\n      " << c.summary << "\n";
    }
    out << "\nDrive letters are given as E, E: or e:. Exit codes: 0 done, 1 refused or failed,\n"
           "2 bad usage or input, 3 the drive did not answer.\n";
}

// The command's exit code, unless what it printed could not be written (a full disk, a closed
// pipe): a result nobody received is a failure.
int finished(int code) {
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "zentrikctl: the output could not be written" << std::endl;
        return code == cli::kDone ? cli::kFailed : code;
    }
    return code;
}

} // namespace

int main(int argc, char** argv) {
    if (!platform::openStandardStreams()) {
        return 1; // closed standard streams that cannot be given /dev/null: open nothing
    }
    bool json = false, yes = false, help = false, version = false;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string w = argv[i];
        if (w == "--json") {
            json = true;
        } else if (w == "--yes" || w == "-y") {
            yes = true;
        } else if (w == "--help" || w == "-h") {
            help = true;
        } else if (w == "--version") {
            version = true;
        } else {
            words.push_back(w);
        }
    }
    if (version) {
        std::cout << "zentrikctl " << install::kVersionMajor << "." << install::kVersionMinor << "."
                  << install::kVersionEng << std::endl;
        return finished(cli::kDone);
    }
    // "help" and "help COMMAND" are --help and COMMAND --help.
    if (!words.empty() && words[0] == "help") {
        help = true;
        words.erase(words.begin());
    }
    if (words.empty()) {
        if (help) {
            printUsage(std::cout);
            return finished(cli::kDone);
        }
        std::cerr << "zentrikctl: Say which command to run (see zentrikctl --help)." << std::endl;
        return cli::kBadUsage;
    }
    const cli::Command* command = cli::Registry::find(words[0]);
    if (command == nullptr) {
        std::cerr << "zentrikctl: There is no command '" << words[0] << "' (see zentrikctl --help)."
                  << std::endl;
        return cli::kBadUsage;
    }
    if (help) {
        std::cout << "Usage: zentrikctl " << command->usage << "\n" << command->summary << "\n";
        return finished(cli::kDone);
    }
    platform::installDriveMap();
    cli::Invocation invocation(words[0], std::vector<std::string>(words.begin() + 1, words.end()),
                               json, yes);
    return finished(command->run(invocation));
}
