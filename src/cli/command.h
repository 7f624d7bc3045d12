#pragma once
// zentrikctl's commands. Each command group lives in a file of its own and registers itself with
// a static Registration, so adding a command never means editing a central table:
//
//     namespace { int runList(cli::Invocation& in) { ... }
//     const cli::Registration list{{"list", "list [--json]", "List the drives found.", runList}};
//     }
#include <string>
#include <vector>

namespace cli {

class Invocation;

// Exit codes.
enum ExitCode : int {
    kDone = 0,
    kFailed = 1,     // refused or failed
    kBadUsage = 2,   // bad usage or input
    kNoResponse = 3, // the drive did not answer
};

struct Command {
    std::string name;    // the first word on the command line
    std::string usage;   // "status X [--json]"
    std::string summary; // one sentence
    int (*run)(Invocation&) = nullptr;
};

class Registry {
public:
    static void add(Command command);
    // Null when there is no such command.
    static const Command* find(const std::string& name);
    // Sorted by name.
    static std::vector<Command> all();
};

struct Registration {
    explicit Registration(Command command) { Registry::add(std::move(command)); }
};

} // namespace cli
